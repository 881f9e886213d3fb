cmake_minimum_required(VERSION 3.20)
# Run at every build (cmake -P): writes the build mark's source with the version and the commit
# the tree is at now, rewriting it only when they changed, so that an unchanged tree relinks
# nothing.
#   -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=... -DTEMPLATE=...
set(commit unknown)
set(tree unknown)
find_program(GIT_FOR_MARK git)
if(GIT_FOR_MARK)
  execute_process(COMMAND ${GIT_FOR_MARK} -C ${SOURCE_DIR} rev-parse HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(NOT failed AND head MATCHES "^[0-9a-f]+$")
    set(commit ${head})
    execute_process(COMMAND ${GIT_FOR_MARK} -C ${SOURCE_DIR} status --porcelain
                            --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      if(changes STREQUAL "")
        set(tree clean)
      else()
        set(tree changed)
      endif()
    endif()
  endif()
endif()
configure_file(${TEMPLATE} ${OUTPUT}.new @ONLY)
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
