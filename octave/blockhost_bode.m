## -*- texinfo -*-
## @deftypefn {} {@var{r} =} blockhost_bode (@var{module})
## @deftypefnx {} {@var{r} =} blockhost_bode (@var{module}, @var{name}, @var{value}, @dots{})
## The frequency response of the block module @var{module}'s linear model, from
## @command{blockhost bode}, as a struct of column vectors named as the CSV's
## columns (@code{omega_rad_s}, @code{magnitude_db}, @code{phase_deg}, with
## @code{_yI_uJ} suffixes for several pairs).
##
## Options: @code{"omega"} (a vector, rad/s), @code{"from"}, @code{"to"},
## @code{"points"}, @code{"hold"} (@code{true}: the input held at its sample
## time), @code{"time"}, @code{"state"} and @code{"input"} (the operating
## point), @code{"blockhost"} (the program).
##
## @example
## r = blockhost_bode ("mex/Zavik_sf.mexa64", "omega", logspace (-1, 3, 50));
## semilogx (r.omega_rad_s, r.magnitude_db)
## @end example
## @end deftypefn

function r = blockhost_bode (module, varargin)
  if (nargin < 1 || ! ischar (module) || isempty (module) || mod (numel (varargin), 2) != 0)
    print_usage ();
  endif
  args = {"bode", "--output=-"};
  program = "";
  for i = 1:2:numel (varargin)
    [name, value] = deal (varargin{i}, varargin{i + 1});
    switch (name)
      case "blockhost"
        program = value;
      case "hold"
        if (value)
          args{end + 1} = "--hold";
        endif
      case {"omega", "from", "to", "points", "time", "state", "input"}
        args{end + 1} = sprintf ("--%s=%s", name, strjoin (arrayfun (@(v) sprintf ("%.17g", v),
                                 value(:)', "UniformOutput", false), ","));
      otherwise
        error ("blockhost_bode: unknown option \"%s\"", name);
    endswitch
  endfor
  text = blockhost_call (module, program, args);
  lines = strsplit (strtrim (text), "\n");
  names = strsplit (lines{1}, ",");
  data = str2double (regexp (strjoin (lines(2:end), ","), ",", "split"));
  data = reshape (data, numel (names), [])';
  r = struct ();
  for i = 1:numel (names)
    r.(names{i}) = data(:, i);
  endfor
endfunction
