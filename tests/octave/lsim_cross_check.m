% Cross-checks the block's dynamics as blockhost runs them against Octave's
% control package: 10,000 random input samples, each held over one 0.001 step.
% For held inputs the zero-order-hold discretisation of 1000 / (s^2 + 5s + 100)
% is exact, so the only difference left is the solver's; with Runge-Kutta 4 it
% must stay within 1e-9 of the output's range.
%
% lsim on the continuous system would not do: the control package interpolates
% the input linearly between samples (first-order hold), which is not the held
% input the host feeds. So the system is discretised with c2d(..., "zoh") first.
% Usage: octave-cli --norc --no-history --quiet lsim_cross_check.m BLOCKHOST MODULE WORKDIR
1;

function column = csvColumn(header, data, name)
  names = strtrim(strsplit(header, ","));
  index = find(strcmp(names, name));
  assert(numel(index) == 1, "output has no column '%s' (header: %s)", name, header);
  column = data(:, index);
end

args = argv();
[blockhost, module, workdir] = args{1:3};

if isempty(pkg("list", "control"))
  error("the Octave control package is not installed (tools/install-deps.sh installs it)");
end
pkg load control

SAMPLES = 10000;
STEP = 0.001;
BOUND = 1e-9;
t = (0:SAMPLES - 1)' * STEP;
rand("seed", 20240);
u = 2 * rand(SAMPLES, 1) - 1;

input = fullfile(workdir, "lsim_input.csv");
output = fullfile(workdir, "lsim_output.csv");
f = fopen(input, "w");
fprintf(f, "time,u\n");
fprintf(f, "%.17g,%.17g\n", [t u]');
fclose(f);

command = sprintf(["'%s' run '%s' --input 'csv:%s' --interp hold --solver rk4 " ...
                   "--step %.17g --stop %.17g --output '%s'"],
                  blockhost, module, input, STEP, t(end), output);
[status, text] = system(command);
assert(status == 0, "blockhost run failed (%d): %s", status, text);

f = fopen(output, "r");
header = fgetl(f);
fclose(f);
data = dlmread(output, ",", 1, 0);
time = csvColumn(header, data, "time");
y = csvColumn(header, data, "y");
assert(numel(time) >= SAMPLES, "blockhost wrote %d rows, not %d", numel(time), SAMPLES);
assert(max(abs(time(1:SAMPLES) - t)) < STEP / 1000, "output times are not the input's");

peer = lsim(c2d(tf(1000, [1 5 100]), STEP, "zoh"), u, t);
difference = max(abs(y(1:SAMPLES) - peer));
range = max(peer) - min(peer);
printf("largest difference %.3g, output range %.3g, ratio %.3g (bound %g)\n",
       difference, range, difference / range, BOUND);
assert(difference <= BOUND * range, "blockhost and lsim differ by %.3g of the range",
       difference / range);
