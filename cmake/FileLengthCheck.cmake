# No source file grows past 600 lines: a file that long holds more than one idea, and is split
# along its seams instead. Checked when configuring, over every C++ file of the given folders.
#
# brindle_check_file_lengths(<folder>...): folders relative to the project's root.
set(BRINDLE_MAX_SOURCE_LINES 600)

function(brindle_check_file_lengths)
  set(faults "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE files ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    foreach(file IN LISTS files)
      # Every line, empty ones included (file(STRINGS) would drop them).
      file(READ ${file} text)
      string(REGEX REPLACE "[^\n]" "" newlines "${text}")
      string(LENGTH "${newlines}" count)
      if(count GREATER BRINDLE_MAX_SOURCE_LINES)
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
        list(APPEND faults "  ${shown}: ${count} lines")
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n" shown)
    message(FATAL_ERROR "Source files over ${BRINDLE_MAX_SOURCE_LINES} lines:\n${shown}\n"
                        "Split them along their seams.")
  endif()
endfunction()
