% blockhost_run from Octave: the samples come back as a struct of column
% vectors named as the CSV's columns, equal to what blockhost writes itself;
% options are name-value pairs, and blockhost's message is the Octave error.
% Usage: octave-cli --norc --no-history --quiet blockhost_run_test.m FUNCTION_DIR BLOCKHOST MODULE WORKDIR
1;

function expect_error (pattern, varargin)
  try
    blockhost_run (varargin{:});
  catch err
    assert (! isempty (regexp (err.message, pattern, "once")),
            "expected an error matching '%s', got: %s", pattern, err.message);
    return;
  end_try_catch
  error ("expected an error matching '%s', got none", pattern);
end

args = argv ();
[function_dir, blockhost, module, workdir] = args{1:4};
addpath (function_dir);

% The step response, as blockhost writes it to a file.
s = blockhost_run (module, "blockhost", blockhost, "input", "step", "stop", 2);
assert (fieldnames (s)', {"time", "u", "y", "x0", "x1"});
assert (size (s.y), [2001 1]);
reference = fullfile (workdir, "blockhost_run_reference.csv");
assert (system (sprintf ("'%s' run '%s' --input step --stop 2 --quiet --output '%s'",
                         blockhost, module, reference)), 0);
expected = dlmread (reference, ",", 1, 0);
assert ([s.time s.u s.y s.x0 s.x1], expected);  % every bit: both read the same text
[peak, at] = max (s.y);
assert (peak, 14.4, 0.05);
assert (s.time(at), 0.32, 0.005);

% Numbers in full precision, negative ones included, and flags as true.
s = blockhost_run (module, "blockhost", blockhost, "input", "sine:1,2", "start", -0.5,
                   "stop", 0.5, "output_interval", 0.01, "allow-nonfinite", true);
assert (s.time([1 end])', [-0.5 0.5]);
assert (numel (s.time), 101);

% A module whose path a shell would have to quote.
odd = fullfile (workdir, "it's a $dir");
[made, why] = mkdir (odd);
% (copyfile runs a shell that reads the $; bytes are copied instead)
from = fopen (module, "rb");
to = fopen (fullfile (odd, "Zavik_sf.mexa64"), "wb");
fwrite (to, fread (from, Inf, "uint8=>uint8"));
fclose (from);
fclose (to);
s = blockhost_run (fullfile (odd, "Zavik_sf.mexa64"), "blockhost", blockhost, "stop", 0.01);
assert (numel (s.time), 11);
confirm_recursive_rmdir (false);
rmdir (odd, "s");

% blockhost's own message is the error.
expect_error ("blockhost run: unknown option '--stpo'; did you mean '--stop'\\?", module,
              "blockhost", blockhost, "stpo", 2);
expect_error ("--step 0.01 is refused by the block, which takes the step 0.001 s.*flag 117 \\(mdlStart\\)",
              module, "blockhost", blockhost, "step", 0.01);
expect_error ("cannot load module", fullfile (workdir, "no such module.mexa64"),
              "blockhost", blockhost);
expect_error ("'/no/such/blockhost' was not found", module, "blockhost", "/no/such/blockhost");
expect_error ("name-value pairs", module, "stop");
% A NUL byte is refused before any shell sees it; a module path that starts
% with '-' is a path.
expect_error ("the value of \"input\" holds a NUL byte", module, "blockhost", blockhost,
              "input", ["step" char(0) "; rm -rf x"]);
expect_error ("the module path holds a NUL byte", [module char(0)], "blockhost", blockhost);
dashed = fullfile (workdir, "-dashed");
[made, why] = mkdir (dashed);
from = fopen (module, "rb");
to = fopen (fullfile (dashed, "Zavik_sf.mexa64"), "wb");
fwrite (to, fread (from, Inf, "uint8=>uint8"));
fclose (from);
fclose (to);
here = pwd ();
cd (workdir);
s = blockhost_run ("-dashed/Zavik_sf.mexa64", "blockhost", blockhost, "stop", 0.01);
cd (here);
assert (numel (s.time), 11);
confirm_recursive_rmdir (false);
rmdir (dashed, "s");
expect_error ("no \"output\" option", module, "output", "x.csv");
printf ("blockhost_run: all cases passed\n");

% The step characteristics come back with the samples, as --stepinfo --json
% gives them.
[s, info] = blockhost_run (module, "blockhost", blockhost, "input", "step", "stop", 3,
                           "stepinfo", true);
assert (info.y.peak, 14.4434, 1e-4);
assert (info.y.peak_reached, true);
assert (s.stepinfo, info);
assert (numel (s.time), 3001);

% A numeric [t u] is fed as the table it is, and x0 as the states to start from.
t = (0:0.001:1)';
u = sin (2 * pi * t);
s = blockhost_run (module, "blockhost", blockhost, "input", [t u], "stop", 1, "x0", [0.5 -0.25]);
assert (s.u, u);
assert ([s.x0(1) s.x1(1)], [0.5 -0.25]);
expect_error ("a matrix \\[t u\\] of two real columns", module, "blockhost", blockhost, "input",
              [t u u]);

% From a build tree blockhost is found beside the module, without being named.
if (exist (fullfile (fileparts (module), "blockhost"), "file"))
  s = blockhost_run (module, "input", "step", "stop", 0.5);
  assert (numel (s.time), 501);
end
