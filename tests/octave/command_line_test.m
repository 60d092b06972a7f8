% The module's command-line call under GNU Octave: the sizes vector, the
% messages, FLAG of every class and second arguments that are no record vector.
% Usage: octave-cli --norc --no-history --quiet command_line_test.m MODULE_DIR
1;

function expectSizes(s, options, what)
  expected = zeros(38, 1);
  expected([1 7]) = 2;          % continuous states, sample times
  expected([3 4 31]) = 1;       % output and input ports, slot 30
  expected(32) = 2;             % port flags: a count was set
  expected(20) = 5200229;       % record version
  expected(24) = options;
  assert(isa(s, "double") && isreal(s) && ! issparse(s), "%s: not a real double", what);
  assert(size(s), [38 1]);
  bad = find(s != expected, 1);
  if ! isempty(bad)
    error("%s: slot %d is %g, not %g", what, bad - 1, s(bad), expected(bad));
  end
end

function expectMessage(call, message, what)
  try
    call();
  catch err
    assert(endsWith(err.message, message), "%s: the error was \"%s\"", what, err.message);
    return;
  end
  error("%s: no error", what);
end

args = argv();
addpath(args{1});
identity = "MEX level2 S-function \"Zavik_sf\"";
MSG1 = [identity " must be called with at least 4 right hand arguments"];
MSG2 = [identity " called with too many left hand arguments"];
MSG3 = ["The 4th right hand argument, FLAG, passed to " identity " must be an integer"];
MSG4 = ["Invalid flag passed to " identity];

% The sizes vector, also with no output asked for (it lands in ans), and with a
% dialog parameter, which leaves the options unset but for the entry's bit.
expectSizes(Zavik_sf([], [], [], 0), 10496, "one output");
Zavik_sf([], [], [], 0);
expectSizes(ans, 10496, "no output");
expectSizes(Zavik_sf([], [], [], 0, 7), 8192, "a fifth argument");

% Messages 1 and 2; too few right-hand arguments wins over too many left-hand ones.
expectMessage(@() Zavik_sf(1, 2, 3), MSG1, "three arguments");
function twoOutputs(varargin)
  [a, b] = Zavik_sf(varargin{:});
end
expectMessage(@() twoOutputs(1, 2, 3), MSG1, "three arguments, two outputs");
expectMessage(@() twoOutputs([], [], [], 0), MSG2, "two outputs");

% FLAG: read by its class; only a real numeric scalar with the integer value 0
% passes. A sparse FLAG with 2^32+1 rows is no scalar: its row count does not
% fit 32 bits.
flags = {
  0,                   "";
  -0,                  "";
  int32(0),            "";
  single(0),           "";
  int8(0),             "";
  uint64(0),           "";
  sparse(0),           "";
  1,                   MSG4;
  uint8(1),            MSG4;
  int16(-3),           MSG4;
  sparse(1),           MSG4;
  0.5,                 MSG3;
  single(0.5),         MSG3;
  NaN,                 MSG3;
  Inf,                 MSG3;
  3e9,                 MSG3;
  int64(3e9),          MSG3;
  complex(0, 0),       MSG3;
  [0 0],               MSG3;
  [],                  MSG3;
  sparse(2^32 + 1, 1), MSG3;
  true,                MSG3;
  "a",                 MSG3;
  {0},                 MSG3;
};
for i = 1:rows(flags)
  [flag, message] = flags{i, :};
  what = sprintf("FLAG %s %s", class(flag), mat2str(size(flag)));
  if isempty(message)
    expectSizes(Zavik_sf([], [], [], flag), 10496, what);
  else
    expectMessage(@() Zavik_sf([], [], [], flag), message, what);
  end
end

% Second arguments that are no record vector take the stand-alone path without
% their data being read, and so do tagged vectors whose address cannot hold a
% record: null, in the lowest 64 KiB, not aligned for one, no whole number from
% 0 up (NaN, an infinity, negative, fractional), or above any user address.
% The bytes of a record vector for address 0 in another class would crash the
% call if they were read as doubles.
recordBytes = typecast([0 5200229], "uint8");
seconds = {
  zeros(2, 0);
  zeros(2^32 + 2, 0);
  [1; 2];
  [0; 0; 5200229];
  int8([1; 2]);
  {1; 2};
  [true; false];
  sparse([1; 0]);
  sparse(2, 1);
  sparse(2^32 + 2, 1);
  reshape(recordBytes, 2, 8);
  reshape(char(recordBytes), 2, 8);
  reshape(typecast(recordBytes, "int16"), 2, 4);
  reshape(typecast(recordBytes, "single"), 2, 2);
  reshape(typecast(recordBytes, "int32"), 2, 2);
  typecast(recordBytes, "int64")';
  struct("a", {1; 2});
  [0; 5200229];
  [1; 5200229];
  [65535; 5200229];
  [65537; 5200229];
  [NaN; 5200229];
  [Inf; 5200229];
  [-Inf; 5200229];
  [-65536; 5200229];
  [-0; 5200229];
  [65536.5; 5200229];
  [2^40 + 0.5; 5200229];
  [1e300; 5200229];
  [2^63; 5200229];
  [2^56; 5200229];
  [realmax; 5200229];
};
for i = 1:rows(seconds)
  x = seconds{i};
  expectSizes(Zavik_sf([], x, [], 0), 10496, sprintf("2nd argument %s %s", class(x), mat2str(size(x))));
end

printf("command-line tests passed\n");
