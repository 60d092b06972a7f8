## -*- texinfo -*-
## @deftypefn {} {@var{sys} =} blockhost_linearize (@var{module})
## @deftypefnx {} {@var{sys} =} blockhost_linearize (@var{module}, @var{name}, @var{value}, @dots{})
## @deftypefnx {} {[@var{sys}, @var{model}] =} blockhost_linearize (@dots{})
## The linear model of the block module @var{module} about an operating point,
## from @command{blockhost linearize --json}, as an @code{ss} object of the
## control package.
##
## Options: @code{"time"}, @code{"state"} (a vector), @code{"input"} (a
## vector) name the operating point; @code{"discrete"} (@code{true},
## @code{"zoh"} or @code{"tustin"}) gives the discrete model at the block's
## input sample time (@var{sys} then has that sample time); @code{"blockhost"}
## names the program, found otherwise as @code{blockhost_run} finds it.
## @var{model} is the whole decoded JSON (poles, zeros, margins, warnings).
##
## @example
## sys = blockhost_linearize ("mex/Zavik_sf.mexa64", "discrete", "zoh");
## @end example
## @end deftypefn

function [sys, model] = blockhost_linearize (module, varargin)
  if (nargin < 1 || ! ischar (module) || isempty (module))
    print_usage ();
  endif
  args = {"--json"};
  program = "";
  for i = 1:2:numel (varargin)
    if (i == numel (varargin))
      error ("blockhost_linearize: options come as name-value pairs");
    endif
    [name, value] = deal (varargin{i}, varargin{i + 1});
    switch (name)
      case "blockhost"
        program = value;
      case "discrete"
        if (islogical (value) && value)
          args{end + 1} = "--discrete";
        elseif (ischar (value))
          args{end + 1} = ["--discrete=" value];
        endif
      case {"time", "state", "input"}
        args{end + 1} = sprintf ("--%s=%s", name, strjoin (arrayfun (@(v) sprintf ("%.17g", v),
                                 value(:)', "UniformOutput", false), ","));
      otherwise
        error ("blockhost_linearize: unknown option \"%s\"", name);
    endswitch
  endfor
  model = jsondecode (blockhost_call (module, program, [{"linearize"}, args]));
  pkg load control
  if (strcmp (model.model.kind, "discrete"))
    sys = ss (model.A, model.B, model.C, model.D, model.model.sample_time);
  else
    sys = ss (model.A, model.B, model.C, model.D);
  endif
endfunction
