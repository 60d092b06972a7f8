% blockhost_linearize and blockhost_bode from Octave: the block's model as an
% ss object, continuous and at its input sample time, and its frequency
% response, held to the control package; blockhost is found in the build tree
% beside the module without being named, and its message is the error.
% Usage: octave-cli ... blockhost_linearize_test.m FUNCTION_DIR MODULE
1;
args = argv ();
[function_dir, module] = args{1:2};
addpath (function_dir);
pkg load control

sys = blockhost_linearize (module);
exact = ss ([-5 -100; 1 0], [1; 0], [0 1000], 0);
assert (isa (sys, "ss"));
assert (sys.a, exact.a, 1e-9);
assert (sys.c, exact.c, 1e-9 * 1000);
[held, model] = blockhost_linearize (module, "discrete", "zoh", "state", [0.5 -3]);
assert (held.tsam, 0.001);
assert (held.a, c2d (exact, 0.001).a, 1e-9);
assert (model.operating_point.state', [0.5 -3]);
tustin = blockhost_linearize (module, "discrete", "tustin");
[num, den] = tfdata (tustin, "v");
[want_num, want_den] = tfdata (c2d (exact, 0.001, "tustin"), "v");
assert (num, want_num, 1e-9 * max (abs (want_num)));
assert (den, want_den, 1e-9);

w = [1 10 100];
r = blockhost_bode (module, "omega", w);
[mag, phase] = bode (exact, w);
assert (r.omega_rad_s', w);
assert (10 .^ (r.magnitude_db' / 20), mag(:)', 1e-9 * max (mag));
assert (r.phase_deg', phase(:)', 1e-6);
r = blockhost_bode (module, "omega", w, "hold", true);
[mag, phase] = bode (c2d (exact, 0.001), w);
assert (10 .^ (r.magnitude_db' / 20), mag(:)', 1e-9 * max (mag));

try
  blockhost_linearize (module, "state", [1 2 3]);
  error ("no error");
catch err
  assert (! isempty (strfind (err.message, "the block has 2 states")), err.message);
end
printf ("blockhost_linearize: all cases passed\n");
