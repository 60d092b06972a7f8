% Cross-checks against Octave's control package what blockhost gives beyond
% the continuous model: the transfer function of a table of blocks whose
% coefficients span many decades (tf(ss(...))), the discrete models at the
% block's input sample time (c2d, zoh and tustin), the response to an
% impulse input (impulse of the c2d model) and a run from given states
% (initial), each within the solver's error.
% Usage: octave-cli ... sampled_cross_check.m BLOCKHOST ZAVIK SECTIONS WORKDIR
1;

function out = run_blockhost(blockhost, arguments, environment)
  [status, out] = system(sprintf("%s '%s' %s 2>/dev/null", environment, blockhost, arguments));
  assert(status == 0, "blockhost %s failed (%d): %s", arguments, status, out);
end

function check_relative(got, want, tolerance, what)
  got = double(got(:));
  want = double(want(:));
  assert(numel(got) == numel(want), "%s: %d values, not %d", what, numel(got), numel(want));
  for k = 1:numel(want)
    assert(abs(got(k) - want(k)) <= tolerance * abs(want(k)) + (want(k) == 0) * tolerance,
           "%s(%d): %.17g against %.17g", what, k, got(k), want(k));
  end
end

function text = listed(values)
  text = strjoin(arrayfun(@(v) sprintf("%.17g", v), values, "UniformOutput", false), ",");
end

function sys = model_of(doc)
  sys = ss(double(doc.A), double(doc.B), double(doc.C), double(doc.D));
end

function rows = csv_rows(text)
  lines = strsplit(strtrim(text), "\n");
  rows = cell2mat(cellfun(@(l) str2double(strsplit(l, ",")), lines(2:end)', "UniformOutput", false));
end

args = argv();
[blockhost, zavik, sections, workdir] = args{1:4};
pkg load control

% ---- The transfer function against tf(ss(A, B, C, D)), to 1e-9 a coefficient
% (analysis_test.cpp holds the same table to the closed form, to 1e-9). Where
% Octave's own coefficients are off the closed form (by 3e-8 in the last row,
% where blockhost's are not) the bound is theirs, 1e-7. The unstable chain of
% that table is left out: Octave's s coefficient there is 1.2e-4 off.
r = sqrt(1.2e11);
cases = {
  [-1e5, -2e5, -3e5], [(-1.2e6 + r) / 6, (-1.2e6 - r) / 6], 3, 1e-9;
  -(1:16), [], 1, 1e-9;
  [-1e-4, -1e-2, -1, -1e2, -1e4, -1e6], [-2e-4, -3e-2, -0.5, -2e2, -5e3, -3e6], 5, 1e-9;
  [-1e-5, -1e-3, -0.1, -10, -1e3, -1e5], [-3e-5, -2e-3], 0.25, 1e-7;
};
for c = 1:rows(cases)
  [poles, zeros, gain, bound] = cases{c, :};
  env = sprintf("SECTIONS_BLOCK_POLES=%s SECTIONS_BLOCK_ZEROS=%s SECTIONS_BLOCK_GAIN=%s",
                listed(poles), listed(zeros), listed(gain));
  doc = jsondecode(run_blockhost(blockhost, ["linearize '" sections "' --json"], env));
  [num, den] = tfdata(tf(model_of(doc)), "v");
  % Octave pads the numerator with leading zeros to the denominator's length.
  num = num(find(num != 0, 1):end);
  check_relative(doc.transfer_function.numerator, num, bound, sprintf("case %d numerator", c));
  check_relative(doc.transfer_function.denominator, den, bound, sprintf("case %d denominator", c));
end

% ---- The discrete models at the block's input sample time, against c2d
continuous = model_of(jsondecode(run_blockhost(blockhost, ["linearize '" zavik "' --json"], "")));
zoh = jsondecode(run_blockhost(blockhost, ["linearize '" zavik "' --discrete --json"], ""));
T = zoh.model.sample_time;
assert(T == 0.001, "the block's input sample time is %g", T);
want = c2d(continuous, T, "zoh");
check_relative(zoh.A, want.a, 1e-9, "zoh A");
check_relative(zoh.B, want.b, 1e-9, "zoh B");
check_relative(zoh.C, want.c, 1e-9, "zoh C");
tustin = jsondecode(run_blockhost(blockhost, ["linearize '" zavik "' --discrete=tustin --json"], ""));
% Realisations differ; the transfer functions must not.
[num, den] = tfdata(c2d(continuous, T, "tustin"), "v");
check_relative(tustin.transfer_function.numerator, num, 1e-9, "tustin numerator");
check_relative(tustin.transfer_function.denominator, den, 1e-9, "tustin denominator");

% ---- linearize --format octave: a script that builds the same ss. (jsondecode
% itself reads a number to within an ulp or two, so that is the bound here;
% analysis_test.cpp holds the digits to the exact doubles.)
script = run_blockhost(blockhost, ["linearize '" zavik "' --discrete --format octave"], "");
eval(script);
check_relative(A, zoh.A, 4 * eps, "--format octave A");
check_relative(B, zoh.B, 4 * eps, "--format octave B");
check_relative(C, zoh.C, 4 * eps, "--format octave C");
check_relative(D, zoh.D, 4 * eps, "--format octave D");
assert(isa(sys, "ss") && sys.tsam == T, "--format octave: not the discrete ss at %g", T);

% ---- bode --hold against the c2d model's response
omega = [1, 10, 100, 300];
held = csv_rows(run_blockhost(blockhost, ["bode '" zavik "' --hold --omega " listed(omega)], ""));
[mag, phase] = bode(want, omega);
check_relative(10 .^ (held(:, 2) / 20), mag(:), 1e-9, "held magnitude");
assert(max(abs(mod(held(:, 3) - phase(:) + 180, 360) - 180)) < 1e-6, "held phase");

% ---- impulse: a unit sample (area T) is Octave's impulse of the c2d model
run = csv_rows(run_blockhost(blockhost, ["run '" zavik "' --input impulse:0.001 --stop 1 --output - --quiet"], ""));
[y, t] = impulse(want, 1);
n = min(numel(y), rows(run));
check_relative(run(2:n, 3), y(2:n), 1e-6, "impulse");

% ---- initial: a run from x0 against Octave's free response
x0 = [0.3; -0.02];
run = csv_rows(run_blockhost(blockhost, ["run '" zavik "' --x0 0.3,-0.02 --stop 2 --output - --quiet"], ""));
y = initial(continuous, x0, run(:, 1));
assert(max(abs(run(:, 3) - y(:))) <= 1e-7 * max(abs(y)), "initial: off by %g", max(abs(run(:, 3) - y(:))));
% ---- margins, continuous and held, against margin
for m = {{"", continuous}, {" --discrete", want}}
  [option, sys] = m{1}{:};
  doc = jsondecode(run_blockhost(blockhost, ["linearize '" zavik "'" option " --json"], ""));
  got = doc.margins(1);
  [gm, pm, wpc, wgc] = margin(sys);
  if isinf(gm)
    assert(strcmp(got.gain_margin, "infinite"), "margin%s: gain margin %s", option, num2str(got.gain_margin));
  else
    check_relative(got.gain_margin, gm, 1e-6, ["gain margin" option]);
    check_relative(got.phase_crossover_rad_s, wpc, 1e-6, ["phase crossover" option]);
  end
  check_relative(got.phase_margin_deg, pm, 1e-6, ["phase margin" option]);
  check_relative(got.gain_crossover_rad_s, wgc, 1e-6, ["gain crossover" option]);
end
% ---- the Nyquist data against nyquist, the poles and zeros against pzmap
omega = [0.5, 3, 10, 40, 200];
data = csv_rows(run_blockhost(blockhost, ["bode '" zavik "' --nyquist --omega " listed(omega)], ""));
[re, im] = nyquist(continuous, omega);
check_relative(data(:, 2), re(:), 1e-9, "nyquist real");
check_relative(data(:, 3), im(:), 1e-9, "nyquist imaginary");
[p, z] = pzmap(want);
doc = jsondecode(run_blockhost(blockhost, ["linearize '" zavik "' --discrete --json"], ""));
got = arrayfun(@(r) r.re + 1i * r.im, doc.poles);
check_relative(sort(real(got)), sort(real(p)), 1e-9, "pzmap poles (real)");
check_relative(sort(abs(imag(got))), sort(abs(imag(p))), 1e-9, "pzmap poles (imaginary)");
got = arrayfun(@(r) r.re + 1i * r.im, doc.zeros);
check_relative(sort(real(got)), sort(real(z)), 1e-6, "pzmap zeros");
printf("sampled_cross_check: all checks passed\n");
