// blockhost's HTML pages in a real browser: headless Chromium, driven through
// playwright-core (package-lock.json pins it). Each page (run --plot x.html,
// bode --plot x.html, report) must load with no console error and no network
// request, draw every chart, and plot the very values of the CSV the same
// command writes; a screenshot of each is kept in the artefact folder. The
// run page's zoom, pan, pointer values and curves on and off are tried too.
//
//   node pages_test.mjs BLOCKHOST MODULE ARTEFACT_FOLDER
//
// Chromium is the program named by $CHROMIUM, else chromium or
// chromium-browser on PATH; without it the test says so in one line and ends
// with status 77, which ctest counts as skipped.
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test, after, before } from "node:test";
import assert from "node:assert/strict";

const [blockhost, module, artefacts] = process.argv.slice(2);
if (!blockhost || !module || !artefacts) {
  console.error("usage: node pages_test.mjs BLOCKHOST MODULE ARTEFACT_FOLDER");
  process.exit(2);
}

function findOnPath(names) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

const chromiumPath = process.env.CHROMIUM || findOnPath(["chromium", "chromium-browser"]);
if (!chromiumPath) {
  console.log(
    "SKIP: no Chromium (set CHROMIUM, or install Debian's chromium package: tools/install-deps.sh)",
  );
  process.exit(77);
}
const { chromium } = await import("playwright-core");

fs.mkdirSync(artefacts, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "blockhost-pages-"));

// Runs blockhost in the work folder; its status must be `status`.
function blockhostRun(args, status = 0) {
  const r = spawnSync(blockhost, args, { cwd: work, encoding: "utf8" });
  assert.equal(r.status, status, `blockhost ${args.join(" ")}\n${r.stderr}`);
  return r;
}

function readCsv(file) {
  const lines = fs.readFileSync(path.join(work, file), "utf8").trim().split("\n");
  const header = lines[0].split(",");
  const columns = Object.fromEntries(header.map((h) => [h, []]));
  for (const line of lines.slice(1)) {
    line.split(",").forEach((cell, i) => columns[header[i]].push(Number(cell)));
  }
  return columns;
}

let context;
before(async () => {
  const root = typeof process.getuid === "function" && process.getuid() === 0;
  context = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(work, "profile-")), {
    executablePath: chromiumPath,
    headless: true,
    // Chromium's sandbox does not run as root; anyone else keeps it.
    chromiumSandbox: !root,
    args: [
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    viewport: { width: 1200, height: 900 },
  });
});
after(async () => {
  await context?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Opens a page and checks what every page must hold; returns the page and
// each chart's series as plotted: {id, series: [{label, points: [[x, y]...]}]},
// a gap's y as null and the points a series skips over left out.
async function openPage(file, expectedCharts) {
  const page = await context.newPage();
  const errors = [];
  const requests = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("request", (r) => {
    if (!r.url().startsWith("file:")) requests.push(r.url());
  });
  await page.goto("file://" + path.join(work, file));
  await page.waitForFunction(() => document.body.getAttribute("data-drawn") !== null);
  assert.deepEqual(errors, [], `${file}: console errors`);
  assert.deepEqual(requests, [], `${file}: network requests`);
  const text = fs.readFileSync(path.join(work, file), "utf8");
  assert.doesNotMatch(text, /https?:|src=|href=|url\(|@import/i, `${file} refers outside itself`);

  const charts = await page.evaluate(() =>
    window.blockhostCharts.map((c) => {
      const u = c.chart;
      // Pixels of the plotting area that are not the background: the curves.
      const box = u.bbox;
      const pixels = u.ctx.getImageData(box.left, box.top, box.width, box.height).data;
      let inked = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        if (pixels[i + 3] > 0 && (pixels[i] < 200 || pixels[i + 1] < 200 || pixels[i + 2] < 200))
          inked++;
      }
      return {
        id: c.id,
        inked,
        series: u.series.slice(1).map((s, i) => {
          const points = [];
          u.data[0].forEach((x, k) => {
            const y = u.data[i + 1][k];
            if (y !== undefined) points.push([x, y]);
          });
          return { label: s.label, points };
        }),
      };
    }),
  );
  assert.deepEqual(
    charts.map((c) => c.id),
    expectedCharts,
    `${file}: the charts drawn`,
  );
  for (const c of charts) {
    assert.ok(c.inked > 200, `${file}: chart ${c.id} has nothing drawn (${c.inked} pixels)`);
  }
  await page.screenshot({ path: path.join(artefacts, file.replace(/\.html$/, ".png")), fullPage: true });
  return { page, charts };
}

function seriesOf(charts, id, label) {
  const chart = charts.find((c) => c.id === id);
  const series = chart.series.find((s) => s.label === label);
  assert.ok(series, `no series ${label} in chart ${id}`);
  return series.points;
}

// The plotted points are the CSV's rows, value for value.
function assertSameAsCsv(points, csv, xColumn, yColumn, what) {
  assert.equal(points.length, csv[xColumn].length, `${what}: number of points`);
  points.forEach(([x, y], k) => {
    assert.equal(x, csv[xColumn][k], `${what}: x of point ${k}`);
    assert.equal(y, csv[yColumn][k], `${what}: y of point ${k}`);
  });
}

test("run --plot x.html plots the CSV's samples in the SVG's panels, and responds", async () => {
  blockhostRun(["run", module, "--input", "step:1,0.5", "--stop", "2", "--quiet",
    "--output", "run.csv", "--plot", "run.html", "--plot-signals", "u,y,x"]);
  const csv = readCsv("run.csv");
  const { page, charts } = await openPage("run.html", ["outputs", "states", "inputs"]);
  assertSameAsCsv(seriesOf(charts, "outputs", "y"), csv, "time", "y", "y");
  assertSameAsCsv(seriesOf(charts, "states", "x0"), csv, "time", "x0", "x0");
  assertSameAsCsv(seriesOf(charts, "states", "x1"), csv, "time", "x1", "x1");
  assertSameAsCsv(seriesOf(charts, "inputs", "u"), csv, "time", "u", "u");

  // The values under the pointer, in the legend.
  const plot = page.locator("#outputs .u-over");
  const box = await plot.boundingBox();
  await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2);
  const shown = await page.locator("#outputs .u-legend .u-series").nth(1).locator(".u-value").textContent();
  assert.match(shown, /^-?[0-9.]+(e[-+]?[0-9]+)?$/, `legend value under the pointer: ${shown}`);
  // The wheel zooms every panel's time axis alike; a double click zooms out.
  const range = () =>
    page.evaluate(() => window.blockhostCharts.map((c) => [c.chart.scales.x.min, c.chart.scales.x.max]));
  await page.mouse.wheel(0, -300);
  const zoomed = await range();
  assert.ok(zoomed[0][1] - zoomed[0][0] < 2, `the wheel zooms: ${zoomed[0]}`);
  assert.deepEqual(zoomed[1], zoomed[0], "the panels zoom together");
  // Shift and a drag pan it.
  await page.keyboard.down("Shift");
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.25, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  await page.keyboard.up("Shift");
  const panned = await range();
  assert.ok(panned[0][0] > zoomed[0][0], `a Shift-drag pans: ${zoomed[0]} to ${panned[0]}`);
  assert.ok(Math.abs(panned[0][1] - panned[0][0] - (zoomed[0][1] - zoomed[0][0])) < 1e-9);
  await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
  const reset = await range();
  assert.deepEqual(reset[0], [0, 2], "a double click shows the whole run again");
  // A click on a curve's name hides it, another shows it.
  const label = page.locator("#states .u-legend .u-series").nth(1);
  await label.click();
  assert.equal(await page.evaluate(() => window.blockhostCharts[1].chart.series[1].show), false);
  await label.click();
  assert.equal(await page.evaluate(() => window.blockhostCharts[1].chart.series[1].show), true);
  await page.close();
});

test("a long run is thinned in the page as in the SVG, and the page says so", async () => {
  blockhostRun(["run", module, "--input", "sine:1,3", "--stop", "20", "--quiet",
    "--output", "long.csv", "--plot", "long.html"]);
  const csv = readCsv("long.csv");
  const { page, charts } = await openPage("long.html", ["outputs", "inputs"]);
  const note = await page.locator("p.note").textContent();
  assert.match(note, /20001 samples; each curve shows at most 4000/);
  const rows = new Map(csv.time.map((t, k) => [t, csv.y[k]]));
  const y = seriesOf(charts, "outputs", "y");
  assert.ok(y.length <= 4000 && y.length > 1000, `thinned to ${y.length} points`);
  for (const [t, v] of y) assert.equal(v, rows.get(t), `y at ${t} is the CSV's`);
  // No peak is lost: the curve's extremes are the CSV's.
  assert.equal(Math.max(...y.map((p) => p[1])), Math.max(...csv.y));
  assert.equal(Math.min(...y.map((p) => p[1])), Math.min(...csv.y));
  await page.close();
});

test("bode --plot x.html plots the CSV's magnitude and phase on a logarithmic axis", async () => {
  const r = blockhostRun(["bode", module, "--output", "bode.csv", "--plot", "bode.html"]);
  const csv = readCsv("bode.csv");
  const { page, charts } = await openPage("bode.html", ["magnitude", "phase"]);
  assertSameAsCsv(seriesOf(charts, "magnitude", "y/u"), csv, "omega_rad_s", "magnitude_db", "magnitude");
  assertSameAsCsv(seriesOf(charts, "phase", "y/u"), csv, "omega_rad_s", "phase_deg", "phase");
  const distr = await page.evaluate(() => window.blockhostCharts.map((c) => c.chart.scales.x.distr));
  assert.deepEqual(distr, [3, 3], "logarithmic frequency axes");
  // The marks the command names on standard error are on the page.
  const marks = await page.evaluate(() => window.blockhostCharts[0].source.marks.map((m) => m.text));
  assert.match(r.stderr, /resonance peak 26\.3009 dB at 9\.35414 rad\/s/);
  assert.deepEqual(marks, ["resonance peak 26.30 dB at 9.354 rad/s", "-3 dB bandwidth 14.84 rad/s"]);
  await page.close();
});

test("report shows the block: facts, step and frequency response, poles, model, checks", async () => {
  blockhostRun(["report", module, "--output", "report.html", "--stop", "2"]);
  blockhostRun(["run", module, "--input", "step:1,0", "--stop", "2", "--quiet", "--output", "step.csv"]);
  blockhostRun(["bode", module, "--output", "bode.csv"]);
  const step = readCsv("step.csv");
  const bode = readCsv("bode.csv");
  const { page, charts } = await openPage("report.html", [
    "step-outputs", "step-inputs", "bode-magnitude", "bode-phase", "poles-zeros"]);
  assertSameAsCsv(seriesOf(charts, "step-outputs", "y"), step, "time", "y", "step y");
  assertSameAsCsv(seriesOf(charts, "bode-magnitude", "y/u"), bode, "omega_rad_s", "magnitude_db", "magnitude");
  assertSameAsCsv(seriesOf(charts, "bode-phase", "y/u"), bode, "omega_rad_s", "phase_deg", "phase");
  // The poles of y'' + 5 y' + 100 y = 1000 u, at -2.5 ± 9.68246j.
  const poles = seriesOf(charts, "poles-zeros", "poles").filter(([, im]) => im !== null);
  assert.deepEqual(poles.map(([re, im]) => [re.toFixed(4), im.toFixed(4)]),
    [["-2.5000", "-9.6825"], ["-2.5000", "9.6825"]]);
  // The battery's table is folded when every check passed.
  assert.equal(await page.evaluate(() => document.querySelector("details").open), false);
  await page.evaluate(() => document.querySelectorAll("details").forEach((d) => (d.open = true)));
  const text = await page.locator("#page").innerText();
  for (const wanted of [
    /input port 0\s+width 1, discrete, period 0\.001 s/,
    /numContStates\s+2/,
    /rise time/, /settling time/, /14\.443\d* at 0\.32\d* s/, /-3 dB bandwidth/,
    /transfer function y\/u:\s+\(1000\) \/ \(s\^2 \+ 5 s \+ 100\)/,
    /[0-9]+ passed, 0 failed, 0 skipped/,
    /PASS\s+exports\s+\S/,
  ]) {
    assert.match(text, wanted);
  }
  const marks = await page.evaluate(() => window.blockhostCharts[0].source.marks.map((m) => m.kind));
  assert.deepEqual([...new Set(marks)].sort(), ["band", "point", "vline"]);
  await page.close();
});
