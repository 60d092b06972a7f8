## -*- texinfo -*-
## @deftypefn {} {@var{s} =} blockhost_run (@var{module})
## @deftypefnx {} {@var{s} =} blockhost_run (@var{module}, @var{name}, @var{value}, @dots{})
## @deftypefnx {} {[@var{s}, @var{info}] =} blockhost_run (@dots{}, "stepinfo", true)
## Simulate the block module @var{module} with @command{blockhost run} and
## return its samples as a struct of column vectors named as the CSV's columns
## (@code{time}, @code{u}, @code{y}, @code{x0}, @code{x1}).
##
## The name-value pairs are @command{blockhost run}'s options without their
## dashes: @code{"input"}, @code{"stop"}, @code{"start"}, @code{"step"},
## @code{"solver"}, @code{"output-interval"} (or @code{"output_interval"}),
## @code{"interp"}, @code{"calls"}, @code{"plot"}, @code{"plot-signals"},
## @code{"trace"}; a flag such as @code{"allow-nonfinite"} takes @code{true}.
## Numbers are passed in full precision.  @code{"input"} also takes a numeric
## matrix @code{[t u]} (times in the first column, the input in the second),
## handed to blockhost as a table.  With @code{"stepinfo", true} the step
## characteristics come back as @var{info} (and as @code{s.stepinfo}), the
## struct of @command{blockhost run --stepinfo --json}.  @code{"x0"} takes the
## initial states as a vector.  @code{"blockhost"} names the program to run;
## by default it is @file{../bin/blockhost} beside the module's folder (the
## release archive's layout), else @file{blockhost} beside the module (a build
## tree), else @file{../bin/blockhost} beside this function, else
## @env{BLOCKHOST}, else @command{blockhost} on the path.
##
## When the run fails, blockhost's message is the error.
##
## @example
## s = blockhost_run ("mex/Zavik_sf.mexa64", "input", "step", "stop", 2);
## plot (s.time, s.y)
## @end example
## @end deftypefn

function [s, info] = blockhost_run (module, varargin)
  if (nargin < 1 || ! ischar (module) || isempty (module))
    print_usage ();
  endif
  if (mod (numel (varargin), 2) != 0)
    error ("blockhost_run: options come as name-value pairs");
  endif

  refuse_nul (module, "the module path");
  ## A path that starts with '-' is still a path, not an option.
  if (module(1) == "-")
    module = ["./" module];
  endif
  program = "";
  args = {"run", module, "--quiet"};
  stepinfo = false;
  table = "";
  for i = 1:2:numel (varargin)
    name = varargin{i};
    value = varargin{i + 1};
    if (! ischar (name) || isempty (name))
      error ("blockhost_run: option %d is not a name", (i + 1) / 2);
    endif
    option = ["--" strrep(name, "_", "-")];
    if (strcmp (name, "blockhost"))
      program = value;
      continue;
    elseif (strcmp (option, "--output"))
      error ("blockhost_run: the samples come back as the result; there is no \"output\" option");
    endif
    if (strcmp (option, "--stepinfo"))
      stepinfo = islogical (value) && isscalar (value) && value;
    endif
    if (strcmp (option, "--input") && isnumeric (value) && ! isscalar (value))
      ## [t u]: written as a table beside the other temporary files.
      if (columns (value) != 2 || ! isreal (value))
        error ("blockhost_run: a numeric input is a matrix [t u] of two real columns");
      endif
      table = [tempname() ".csv"];
      f = fopen (table, "w");
      fprintf (f, "time,u\n");
      fprintf (f, "%.17g,%.17g\n", value');
      fclose (f);
      value = ["csv:" table];
    endif
    if (strcmp (option, "--x0") && isnumeric (value) && isreal (value) && ! isempty (value))
      value = strjoin (arrayfun (@(v) sprintf ("%.17g", v), value(:)', "UniformOutput", false), ",");
    endif
    ## A value rides after '=', so that one that starts with '-' is no option.
    if (ischar (value))
      refuse_nul (value, sprintf ("the value of \"%s\"", name));
    endif
    if (islogical (value) && isscalar (value))
      if (value)
        args{end + 1} = option;
      endif
    elseif (ischar (value))
      args{end + 1} = [option "=" value];
    elseif (isnumeric (value) && isscalar (value) && isreal (value))
      args{end + 1} = sprintf ("%s=%.17g", option, value);
    else
      error ("blockhost_run: the value of \"%s\" must be text, a real number or true/false", name);
    endif
  endfor
  if (isempty (program))
    program = default_program (module);
  endif

  csv = [tempname() ".csv"];
  messages = [tempname() ".err"];
  report = [tempname() ".json"];
  cleanup = onCleanup (@() remove_files ({csv, messages, report, table}));
  args{end + 1} = ["--output=" csv];
  if (stepinfo)
    args{end + 1} = "--json";
  endif

  ## Every word is quoted for the shell, so that no path or value can change
  ## what the command does.
  command = shell_word (program);
  for i = 1:numel (args)
    command = [command " " shell_word(args{i})];
  endfor
  command = [command " </dev/null >" shell_word(report) " 2>" shell_word(messages)];
  status = system (command);
  if (status != 0)
    error ("blockhost_run:failed", "%s", failure_text (status, messages, program));
  endif
  s = read_samples (csv);
  info = struct ();
  if (stepinfo)
    info = jsondecode (fileread (report));
    s.stepinfo = info;
  endif
endfunction

function program = default_program (module)
  folder = fileparts (make_absolute_filename (module));
  here = fileparts (mfilename ("fullpath"));
  places = {fullfile(fileparts (folder), "bin", "blockhost"), fullfile(folder, "blockhost"), ...
            fullfile(fileparts (here), "bin", "blockhost")};
  for i = 1:numel (places)
    if (exist (places{i}, "file"))
      program = places{i};
      return;
    endif
  endfor
  if (! isempty (getenv ("BLOCKHOST")))
    program = getenv ("BLOCKHOST");
  else
    program = "blockhost";
  endif
endfunction

## No command line carries a NUL byte: the shell would cut the word there, or
## fail with its own syntax error.
function refuse_nul (text, what)
  if (any (text == char (0)))
    error ("blockhost_run: %s holds a NUL byte, which no command line can carry", what);
  endif
endfunction

function word = shell_word (text)
  word = ["'" strrep(text, "'", "'\\''") "'"];
endfunction

function text = failure_text (status, messages, program)
  text = "";
  f = fopen (messages, "r");
  if (f >= 0)
    text = strtrim (fread (f, Inf, "char=>char")');
    fclose (f);
  endif
  if (status == 127 && ! strncmp (text, "blockhost ", 10))
    text = sprintf ("cannot run blockhost: '%s' was not found (give its path as \"blockhost\")",
                    program);
  elseif (isempty (text))
    text = sprintf ("blockhost ended with status %d", status);
  endif
endfunction

function s = read_samples (csv)
  f = fopen (csv, "r");
  if (f < 0)
    error ("blockhost_run:failed", "blockhost wrote no samples");
  endif
  header = fgetl (f);
  fclose (f);
  names = strtrim (strsplit (header, ","));
  data = dlmread (csv, ",", 1, 0);
  if (isempty (data))
    data = zeros (0, numel (names));
  endif
  s = struct ();
  for i = 1:numel (names)
    s.(names{i}) = data(:, i);
  endfor
endfunction

function remove_files (files)
  for i = 1:numel (files)
    if (! isempty (files{i}) && exist (files{i}, "file"))
      unlink (files{i});
    endif
  endfor
endfunction
