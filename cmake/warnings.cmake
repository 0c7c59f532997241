# Warnings belong to our own targets only: libraries built from their sources
# (cmake/mingw-w64-deps.cmake) keep their authors' flags. CI turns them into
# errors with -DFW_WARNINGS_AS_ERRORS=ON.
option(FW_WARNINGS_AS_ERRORS "Treat warnings of the project's own targets as errors" OFF)

function(fw_warnings)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra
                           $<$<BOOL:${FW_WARNINGS_AS_ERRORS}>:-Werror>)
  endforeach()
endfunction()
