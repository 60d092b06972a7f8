% Cross-checks blockhost's analysis commands against Octave's control
% package: a table of blocks by commands. Each block's exact model is written
% here from its equations; blockhost finds its own by perturbing the block,
% and each figure it gives must be the control package's for that model:
%   linearize  A, B, C, D; pole, zero, dcgain; tf for one input and output
%   bode       magnitude and phase of every input-output pair (bode)
%   --stepinfo peak, peak time and final value against step on a fine grid
% The block that is not smooth is held to the model of the side its step
% takes it to (inputs >= 0), where it is linear.
% Usage: octave-cli ... analysis_cross_check.m BLOCKHOST ZAVIK COUPLED KINK WORKDIR
1;

function out = run_blockhost(blockhost, arguments)
  [status, out] = system(sprintf("'%s' %s 2>/dev/null", blockhost, arguments));
  assert(status == 0, "blockhost %s failed (%d): %s", arguments, status, out);
end

function check_close(got, want, tolerance, what)
  got = double(got);
  want = double(want);
  assert(isequal(size(got), size(want)), "%s: size %s, not %s", what, mat2str(size(got)),
         mat2str(size(want)));
  bound = tolerance * max([1; abs(want(:))]);
  difference = max([0; abs(got(:) - want(:))]);
  assert(difference <= bound, "%s: off by %g (bound %g): %s against %s", what, difference,
         bound, mat2str(got, 10), mat2str(want, 10));
end

function text = ifelse_text(condition, text)
  if !condition
    text = "";
  end
end

function v = sorted_roots(r)
  r = r(:);
  [~, order] = sortrows([real(r), imag(r)]);
  v = r(order);
end

function v = json_roots(list)
  v = zeros(numel(list), 1);
  for k = 1:numel(list)
    v(k) = list(k).re + 1i * list(k).im;
  end
end

function m = rows_of(value)
  % jsondecode makes a matrix of an array of rows, and a column of rows of one.
  m = double(value);
end

args = argv();
[blockhost, zavik, coupled, kink, workdir] = args{1:5};
if isempty(pkg("list", "control"))
  error("the Octave control package is not installed (tools/install-deps.sh installs it)");
end
pkg load control

function block = block_case(name, module, sys, linearised, smooth)
  block = struct("name", name, "module", module, "smooth", smooth);
  block.sys = sys;
  block.linearised = linearised;
end

% What linearize must find about x = 0, u = 0 is each block's model, but for
% the kink block's central differences there (|u0| gives 0, 3 max(x1, 0) 1.5).
blocks = [block_case("Zavik_sf", zavik, ss([-5 -100; 1 0], [1; 0], [0 1000], 0), [], true), ...
          block_case("coupled_block", coupled,
                     ss([-2 1; -1 -3], [1 0; 0 2], eye(2), [0.5 0; 0.25 -1]), [], true), ...
          block_case("kink_block", kink, ss([-1 1; 0 -2], [1 0; 0 1], [1 0; 0 3], zeros(2)),
                     ss([-1 1; 0 -2], [0 0; 0 1], [1 0; 0 1.5], zeros(2)), false)];
omega = [0.1 0.5 1 2 5 9.354 10 14.8 50 200];

for b = 1:numel(blocks)
  block = blocks(b);
  model = block.linearised;
  if isempty(model)
    model = block.sys;
  end
  printf("%s:\n", block.name);

  % linearize
  got = jsondecode(run_blockhost(blockhost, sprintf("linearize '%s' --json", block.module)));
  [A, B, C, D] = ssdata(model);
  check_close(rows_of(got.A), A, 1e-9, [block.name " A"]);
  check_close(reshape(rows_of(got.B), size(B)), B, 1e-9, [block.name " B"]);
  check_close(reshape(rows_of(got.C), size(C)), C, 1e-9, [block.name " C"]);
  check_close(reshape(rows_of(got.D), size(D)), D, 1e-9, [block.name " D"]);
  check_close(sorted_roots(json_roots(got.poles)), sorted_roots(pole(model)), 1e-9,
              [block.name " poles"]);
  check_close(reshape(rows_of(got.dc_gain), size(D)), dcgain(model), 1e-9,
              [block.name " dcgain"]);
  if block.smooth
    assert(isempty(got.warnings), "%s: unexpected warnings", block.name);
    check_close(sorted_roots(json_roots(got.zeros)), sorted_roots(zero(model)), 1e-9,
                [block.name " zeros"]);
  else
    assert(numel(got.warnings) == 2, "%s: %d warnings, not 2", block.name, numel(got.warnings));
  end
  if isstruct(got.transfer_function)
    [num, den] = tfdata(tf(model), "v");
    num = num(find(abs(num) > 1e-12, 1):end);
    check_close(got.transfer_function.numerator(:)', num, 1e-9, [block.name " tf numerator"]);
    check_close(got.transfer_function.denominator(:)', den, 1e-9, [block.name " tf denominator"]);
  end
  printf("  linearize: A, B, C, D, pole, dcgain%s%s agree\n", ifelse_text(block.smooth, ", zero"),
         ifelse_text(isstruct(got.transfer_function), ", tf"));

  % bode, of the smooth blocks' own models; phase compared modulo 360 degrees
  if block.smooth
    file = fullfile(workdir, [block.name "_bode.csv"]);
    run_blockhost(blockhost, sprintf("bode '%s' --omega %s --output '%s'", block.module,
                                     strjoin(arrayfun(@(w) sprintf("%.17g", w), omega,
                                                      "UniformOutput", false), ","), file));
    data = dlmread(file, ",", 1, 0);
    check_close(data(:, 1)', omega, 1e-15, [block.name " bode omega"]);
    [p, m] = size(D);
    for i = 1:p
      for j = 1:m
        [mag, phase] = bode(model(i, j), omega);
        column = 2 + 2 * ((i - 1) * m + (j - 1));
        check_close(data(:, column), 20 * log10(mag(:)), 1e-9,
                    sprintf("%s bode magnitude y%d/u%d", block.name, i - 1, j - 1));
        turn = mod(data(:, column + 1) - phase(:) + 180, 360) - 180;
        check_close(turn, zeros(size(turn)), 1e-9,
                    sprintf("%s bode phase y%d/u%d", block.name, i - 1, j - 1));
      end
    end
    printf("  bode: magnitude and phase of %d pairs agree\n", p * m);
  end

  % --stepinfo against step: every input steps to 1 at t = 0
  info = jsondecode(run_blockhost(blockhost, sprintf(["run '%s' --input step --step 0.001 " ...
                                  "--stop 10 --stepinfo --json --quiet"], block.module)));
  t = (0:5e-5:10)';
  [y, t] = step(block.sys, t);
  y = sum(y, 3); % the response to every input at once
  names = fieldnames(info);
  outputs = size(y, 2);
  assert(numel(names) == outputs, "%s: %d outputs in --stepinfo", block.name, numel(names));
  for i = 1:outputs
    name = sprintf("y%d", i - 1);
    if outputs == 1
      name = "y";
    end
    got = info.(name);
    final = sum(dcgain(block.sys)(i, :));
    if block.smooth
      check_close(got.final_value, final, 1e-9, [block.name " " name " final value"]);
    else
      % From the last sample, which is within 1e-3 of settling at t = 10.
      check_close(got.final_value, y(end, i), 1e-6, [block.name " " name " final value"]);
    end
    % The peak in the direction of the change from 0 (the response before the step).
    [~, k] = max(y(:, i) * sign(final));
    if k > 1 && k < numel(t)
      check_close(got.peak, y(k, i), 1e-5, [block.name " " name " peak"]);
      check_close(got.peak_time, t(k), 1e-4, [block.name " " name " peak time"]);
    end
  end
  printf("  --stepinfo: final values and peaks agree with step\n");
end
printf("all blocks agree\n");
