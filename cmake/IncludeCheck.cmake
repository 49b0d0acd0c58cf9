# A library may include only what it links. Every library gets the whole src/ as its include
# folder, so the compiler alone would let volume/ include search/ and still build; this check
# reads each source folder's quoted includes and fails the configure when one names a folder
# whose library its own library does not link (directly or through another library).
#
# brindle_check_includes(<folder> <target> [<folder> <target>]...): <folder> is relative to the
# project's root, <target> the library or program its sources build.

# The folders an include may name, and the library each one is.
set(_brindle_include_owners
  common brindle_common
  platform brindle_platform
  volume brindle_volume
  store brindle_store
  search brindle_search
  options brindle_options
  cli brindle_cli_core
  ui brindle_ui
  support brindle_test_support)

# Every target that <target> links, directly or through other targets, into <out>.
function(_brindle_link_closure target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      # $<LINK_ONLY:x> and other wrappers: the target inside.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
      list(APPEND pending ${link})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(brindle_check_includes)
  set(pairs ${ARGN})
  set(owners ${_brindle_include_owners})
  set(faults "")
  while(pairs)
    list(POP_FRONT pairs folder target)
    if(NOT TARGET ${target})
      continue()
    endif()
    _brindle_link_closure(${target} closure)
    get_filename_component(own_name ${folder} NAME)
    file(GLOB_RECURSE files ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    foreach(file IN LISTS files)
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z]+)/.*$" "\\1" named "${line}")
        if(named STREQUAL own_name)
          continue()
        endif()
        list(FIND owners ${named} at)
        if(at EQUAL -1)
          continue()
        endif()
        math(EXPR at "${at} + 1")
        list(GET owners ${at} needed)
        if(NOT needed IN_LIST closure)
          file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
          string(STRIP "${line}" line)
          list(APPEND faults "  ${shown}: ${line} (${target} does not link ${needed})")
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(faults)
    list(JOIN faults "\n" shown)
    message(FATAL_ERROR "Includes of folders whose library is not linked:\n${shown}\n"
                        "Link the library, or move the code to the folder it belongs to.")
  endif()
endfunction()
