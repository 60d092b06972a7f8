// The page's own script: builds the page from the data blockhost wrote into
// it (the <script id="page-data"> block) and draws each chart with uPlot.
// Every text is set as text, never as markup. What was drawn is kept in
// window.blockhostCharts, so that a test can read the plotted series back.
(function () {
  "use strict";
  const page = JSON.parse(document.getElementById("page-data").textContent);
  const root = document.getElementById("page");
  window.blockhostCharts = [];

  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  // A tick's label; a logarithmic axis's minor ticks have none.
  function tick(v) {
    return v === null || v === undefined ? "" : number(v);
  }

  // A number as the legend shows it: enough digits to tell neighbours apart.
  function number(v) {
    if (v === null || v === undefined || !isFinite(v)) return "-";
    return Math.abs(v) >= 1e5 || (v !== 0 && Math.abs(v) < 1e-3)
      ? v.toExponential(4)
      : String(Number(v.toPrecision(6)));
  }

  // The chart's series on one x array: series that share their x keep it, the
  // others are joined on the union of their times, where a series without a
  // sample at a time is skipped over (undefined) and a null stays a gap.
  function alignedData(chart) {
    if (chart.x) return [chart.x].concat(chart.series.map((s) => s.y));
    const tables = chart.series.map((s) => [s.x, s.y]);
    return uPlot.join(tables, tables.map(() => [1]));
  }

  // Marks drawn over the plot: points with their name, vertical lines, and
  // horizontal lines and bands (a settling band).
  function drawMarks(u, marks) {
    const ctx = u.ctx;
    const left = u.bbox.left;
    const top = u.bbox.top;
    const right = left + u.bbox.width;
    const bottom = top + u.bbox.height;
    const dpr = window.devicePixelRatio || 1;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, u.bbox.width, u.bbox.height);
    ctx.clip();
    ctx.font = Math.round(12 * dpr) + "px sans-serif";
    let vlines = 0; // each vertical line's name a row above the last one's
    for (const m of marks) {
      ctx.strokeStyle = m.colour;
      ctx.fillStyle = m.colour;
      ctx.lineWidth = 1.5 * dpr;
      ctx.setLineDash([]);
      if (m.kind === "point") {
        const x = u.valToPos(m.x, "x", true);
        const y = u.valToPos(m.y, "y", true);
        ctx.beginPath();
        ctx.arc(x, y, 4.5 * dpr, 0, 2 * Math.PI);
        ctx.fill();
        ctx.textAlign = x > right - 240 * dpr ? "right" : "left";
        const dx = ctx.textAlign === "right" ? -8 * dpr : 8 * dpr;
        ctx.fillText(m.text, x + dx, Math.max(y - 8 * dpr, top + 14 * dpr));
      } else if (m.kind === "vline") {
        const x = u.valToPos(m.x, "x", true);
        ctx.setLineDash([6 * dpr, 4 * dpr]);
        ctx.beginPath();
        ctx.moveTo(x, top);
        ctx.lineTo(x, bottom);
        ctx.stroke();
        ctx.textAlign = x > right - 240 * dpr ? "right" : "left";
        const dx = ctx.textAlign === "right" ? -6 * dpr : 6 * dpr;
        ctx.fillText(m.text, x + dx, bottom - (8 + 15 * vlines++) * dpr);
      } else if (m.kind === "hline" || m.kind === "band") {
        const y1 = u.valToPos(m.y, "y", true);
        const y2 = m.kind === "band" ? u.valToPos(m.y2, "y", true) : y1;
        if (m.kind === "band") {
          ctx.globalAlpha = 0.12;
          ctx.fillRect(left, Math.min(y1, y2), u.bbox.width, Math.abs(y2 - y1));
          ctx.globalAlpha = 1;
        }
        ctx.setLineDash([3 * dpr, 3 * dpr]);
        ctx.beginPath();
        ctx.moveTo(left, y1);
        ctx.lineTo(right, y1);
        if (m.kind === "band") {
          ctx.moveTo(left, y2);
          ctx.lineTo(right, y2);
        }
        ctx.stroke();
        ctx.textAlign = "right";
        ctx.fillText(m.text, right - 6 * dpr, Math.min(y1, y2) - 5 * dpr);
      }
    }
    ctx.restore();
  }

  // Pan and zoom beyond uPlot's own drag-to-zoom: the wheel zooms the x axis
  // about the pointer, a drag with Shift held (or the middle button) pans it;
  // on a logarithmic axis both work on the logarithm.
  function panAndZoom(u, log) {
    const toAxis = (v) => (log ? Math.log10(v) : v);
    const fromAxis = (v) => (log ? Math.pow(10, v) : v);
    const over = u.over;
    over.addEventListener(
      "wheel",
      (e) => {
        e.preventDefault();
        const sc = u.scales.x;
        const lo = toAxis(sc.min);
        const hi = toAxis(sc.max);
        const at = lo + ((hi - lo) * e.offsetX) / over.clientWidth;
        const f = e.deltaY < 0 ? 0.8 : 1.25;
        u.setScale("x", { min: fromAxis(at - (at - lo) * f), max: fromAxis(at + (hi - at) * f) });
      },
      { passive: false },
    );
    over.addEventListener("mousedown", (e) => {
      if (!(e.shiftKey || e.button === 1)) return;
      e.preventDefault();
      e.stopImmediatePropagation(); // not uPlot's drag-to-zoom as well
      const sc = u.scales.x;
      const lo = toAxis(sc.min);
      const hi = toAxis(sc.max);
      const x0 = e.clientX;
      const perPixel = (hi - lo) / over.clientWidth;
      const move = (m) => {
        const d = (m.clientX - x0) * perPixel;
        u.setScale("x", { min: fromAxis(lo - d), max: fromAxis(hi - d) });
      };
      const up = () => {
        document.removeEventListener("mousemove", move);
        document.removeEventListener("mouseup", up);
      };
      document.addEventListener("mousemove", move);
      document.addEventListener("mouseup", up);
    }, true);
  }

  // Charts of one group share the cursor and the x axis's zoom.
  const groups = {};

  function chartWidth(box) {
    return Math.max(320, Math.min(1100, box.clientWidth || 960));
  }

  function drawChart(box, chart) {
    const data = alignedData(chart);
    const points = chart.style === "points";
    const series = [{ label: chart.xLabel, value: (u, v) => number(v) }];
    for (const s of chart.series) {
      series.push({
        label: s.label,
        stroke: s.colour,
        width: points ? 0 : 2,
        pxAlign: 0,
        value: (u, v) => number(v),
        paths: points ? () => null : undefined,
        points: points
          ? { show: true, size: 11, width: 2, stroke: s.colour, fill: s.hollow ? "#fff" : s.colour }
          : { show: false },
      });
    }
    const y = {};
    if (chart.yRange) y.range = chart.yRange;
    const axes = [
      { label: chart.xLabel, values: (u, splits) => splits.map(tick) },
      { label: chart.yLabel, size: 70, values: (u, splits) => splits.map(tick) },
    ];
    if (chart.yStep) axes[1].incrs = [chart.yStep, 2 * chart.yStep, 4 * chart.yStep];
    const opts = {
      title: chart.title || undefined,
      width: chartWidth(box),
      height: chart.height || 300,
      scales: { x: { time: false, distr: chart.logX ? 3 : 1 }, y: y },
      series: series,
      axes: axes,
      legend: { live: true },
      cursor: {
        drag: { x: true, y: false },
        sync: chart.group ? { key: chart.group, setSeries: false } : undefined,
      },
      hooks: {
        draw: [(u) => drawMarks(u, chart.marks || [])],
        setScale: [
          (u, key) => {
            if (key !== "x" || !chart.group || u.syncing) return;
            for (const other of groups[chart.group]) {
              if (other === u) continue;
              other.syncing = true;
              other.setScale("x", { min: u.scales.x.min, max: u.scales.x.max });
              other.syncing = false;
            }
          },
        ],
      },
    };
    const u = new uPlot(opts, data, box);
    if (chart.group) (groups[chart.group] = groups[chart.group] || []).push(u);
    panAndZoom(u, chart.logX);
    window.addEventListener("resize", () => u.setSize({ width: chartWidth(box), height: opts.height }));
    window.blockhostCharts.push({ id: chart.id, title: chart.title || "", chart: u, source: chart });
  }

  function addTable(parent, block) {
    const table = element("table");
    if (block.head && block.head.some((h) => h !== "")) {
      const tr = element("tr");
      for (const h of block.head) tr.appendChild(element("th", h));
      table.appendChild(element("thead")).appendChild(tr);
    }
    const body = table.appendChild(element("tbody"));
    for (const row of block.rows) {
      const tr = element("tr", null, row.kind ? "row-" + row.kind : "");
      row.cells.forEach((c) => tr.appendChild(element("td", c)));
      body.appendChild(tr);
    }
    if (block.folded) {
      const details = element("details");
      details.open = block.open;
      details.appendChild(element("summary", block.folded));
      details.appendChild(table);
      parent.appendChild(details);
    } else {
      parent.appendChild(table);
    }
  }

  document.title = page.title;
  root.appendChild(element("h1", page.title));
  for (const block of page.blocks) {
    if (block.kind === "heading") {
      root.appendChild(element("h2", block.text));
    } else if (block.kind === "paragraph") {
      root.appendChild(element("p", block.text, block.note ? "note" : ""));
    } else if (block.kind === "preformatted") {
      root.appendChild(element("pre", block.text));
    } else if (block.kind === "table") {
      addTable(root, block);
    } else if (block.kind === "chart") {
      const box = element("div", null, "chart");
      box.id = block.id;
      root.appendChild(box);
      drawChart(box, block);
    }
  }
  const help = element(
    "p",
    "Drag across a chart to zoom in, double-click to zoom out again; the wheel zooms, " +
      "Shift+drag pans; click a name in a legend to hide or show its curve.",
    "help",
  );
  root.appendChild(help);
  document.body.setAttribute("data-drawn", String(window.blockhostCharts.length));
})();
