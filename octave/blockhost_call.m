## -*- texinfo -*-
## @deftypefn {} {@var{out} =} blockhost_call (@var{module}, @var{program}, @var{words})
## Run @command{blockhost} with the words @var{words} (a cell array of text,
## the command and its options; the module's path is put after them) and
## return what it wrote on standard output.  An empty @var{program} is found
## as @code{blockhost_run} finds it.  When blockhost fails, its message is the
## error.  Used by @code{blockhost_linearize} and @code{blockhost_bode}.
## @end deftypefn

function out = blockhost_call (module, program, words)
  if (isempty (program))
    folder = fileparts (make_absolute_filename (module));
    here = fileparts (mfilename ("fullpath"));
    places = {fullfile(fileparts (folder), "bin", "blockhost"), fullfile(folder, "blockhost"), ...
              fullfile(fileparts (here), "bin", "blockhost")};
    program = "blockhost";
    if (! isempty (getenv ("BLOCKHOST")))
      program = getenv ("BLOCKHOST");
    endif
    for i = numel (places):-1:1
      if (exist (places{i}, "file"))
        program = places{i};
      endif
    endfor
  endif
  ## The module last, after "--": a path that starts with '-' is no option.
  words = [words, {"--", module}];
  output = [tempname() ".out"];
  messages = [tempname() ".err"];
  cleanup = onCleanup (@() cellfun (@(f) exist (f, "file") && unlink (f), {output, messages}));
  command = quoted (program);
  for i = 1:numel (words)
    if (any (words{i} == char (0)))
      error ("blockhost_call: '%s' holds a NUL byte, which no command line can carry", words{i});
    endif
    command = [command " " quoted(words{i})];
  endfor
  status = system ([command " </dev/null >" quoted(output) " 2>" quoted(messages)]);
  out = fileread (output);
  if (status != 0)
    text = strtrim (fileread (messages));
    if (isempty (text))
      text = sprintf ("blockhost ended with status %d", status);
    endif
    error ("blockhost:failed", "%s", text);
  endif
endfunction

function word = quoted (text)
  word = ["'" strrep(text, "'", "'\\''") "'"];
endfunction
