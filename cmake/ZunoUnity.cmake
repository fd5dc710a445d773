# Batched compilation: a target's sources are compiled a few at a time, each batch one
# translation unit that includes its files. The headers every file pulls in (Asio, the view
# layer, the standard library) are then parsed and their templates optimised once per batch
# instead of once per file, which is most of a cold build's time.
#
# CMake's own unity build includes sources by absolute path, so a clone in another folder could
# not reuse the compiler cache; these batches name their files relative to the source root,
# found through the include path every target already has.
#
# A batch is a whole folder by default: a cold build then does a third less work than in batches
# of eight, at up to a few gigabytes per compile. A smaller cap (8, say) makes rebuilds after an
# edit quicker; every cap must build, so names private to a file stay unique within its folder.
option(ZUNO_UNITY "Compile each target's sources in batches" ON)
set(ZUNO_UNITY_BATCH 64 CACHE STRING "Most sources in one batch")

# zuno_unity(target): replaces the target's sources of the source tree by batches of them, one
# folder at a time. A source with options or definitions of its own is compiled alone. The
# batches are made when the calling folder's list has been read, so properties set after the
# call count.
function(zuno_unity target)
  if(ZUNO_UNITY)
    # A deferred call reads its arguments when it runs: the name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _zuno_unity_apply [[${target}]])")
  endif()
endfunction()

function(_zuno_unity_apply target)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_alone "")
  set(_folders "")
  foreach(src ${_sources})
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${_dir} NORMALIZE OUTPUT_VARIABLE _abs)
    get_source_file_property(_defs ${_abs} COMPILE_DEFINITIONS)
    get_source_file_property(_opts ${_abs} COMPILE_OPTIONS)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${_abs} NORMALIZE _inside)
    if(NOT _inside OR _defs OR _opts OR NOT _abs MATCHES "\\.cpp$")
      list(APPEND _alone ${_abs})
      continue()
    endif()
    cmake_path(RELATIVE_PATH _abs BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _rel)
    cmake_path(GET _rel PARENT_PATH _folder)
    string(MAKE_C_IDENTIFIER "${_folder}" _key)
    if(NOT _key IN_LIST _folders)
      list(APPEND _folders ${_key})
      set(_files_${_key} "")
    endif()
    list(APPEND _files_${_key} ${_rel})
  endforeach()

  set(_batches "")
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  foreach(key ${_folders})
    list(LENGTH _files_${key} _count)
    if(_count EQUAL 1)
      list(GET _files_${key} 0 _only)
      list(APPEND _alone ${PROJECT_SOURCE_DIR}/${_only})
      continue()
    endif()
    # Batches of one folder share the most headers; they are made as even as the cap allows.
    math(EXPR _parts "(${_count} + ${ZUNO_UNITY_BATCH} - 1) / ${ZUNO_UNITY_BATCH}")
    math(EXPR _per "(${_count} + ${_parts} - 1) / ${_parts}")
    set(_index 0)
    set(_part 0)
    set(_text "")
    foreach(rel ${_files_${key}})
      string(APPEND _text "#include \"${rel}\"\n")
      math(EXPR _index "${_index} + 1")
      if(_index EQUAL _per)
        list(APPEND _batches "${_out}/${key}_${_part}.cpp")
        file(CONFIGURE OUTPUT "${_out}/${key}_${_part}.cpp" CONTENT "${_text}" @ONLY)
        math(EXPR _part "${_part} + 1")
        set(_index 0)
        set(_text "")
      endif()
    endforeach()
    if(_index GREATER 0)
      list(APPEND _batches "${_out}/${key}_${_part}.cpp")
      file(CONFIGURE OUTPUT "${_out}/${key}_${_part}.cpp" CONTENT "${_text}" @ONLY)
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${_batches} ${_alone})
  # The warning is meant for headers: every file of a batch is included, so a coroutine frame
  # holding a type of the file's own anonymous namespace would trip it everywhere.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${_batches} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
endfunction()
