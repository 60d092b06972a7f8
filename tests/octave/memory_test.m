% A thousand command-line calls of each kind in one Octave process leave its
% resident memory flat: what the module allocates from the host during a call
% is the host's to release, and an error message leaks nothing either.
% Usage: octave-cli --norc --no-history --quiet memory_test.m MODULE_DIR
1;

function kb = residentKb()
  status = fileread("/proc/self/status");
  kb = str2double(regexp(status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
end

function callEveryKind()
  s = Zavik_sf([], [], [], 0);
  s = Zavik_sf([], [], [], 0, 7, 8);
  s = Zavik_sf([], int8([1; 2]), [], int32(0));
  try
    Zavik_sf([], [], [], 1);
  catch
  end
  try
    Zavik_sf(1, 2, 3);
  catch
  end
end

args = argv();
addpath(args{1});
CALLS = 1000;
% Growth allowed for the interpreter's own noise; a leak of one stand-alone
% record per call (about 600 bytes) would be several times this.
ALLOWED_KB = 128;

% Warm up the calls and the measurement itself.
for i = 1:100
  callEveryKind();
end
residentKb();
before = residentKb();
for i = 1:CALLS
  callEveryKind();
end
grown = residentKb() - before;
printf("resident memory grew by %d kB over %d rounds of calls\n", grown, CALLS);
assert(grown <= ALLOWED_KB, "memory grew by %d kB", grown);
