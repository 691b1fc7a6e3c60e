# The folders of the build are named in the CMakeLists.txt above them, so that
# a missing one is an error, not a silent skip. These two functions catch the
# other way round: a new folder with a CMakeLists.txt that nobody named.

# pelbo_check_folders(<folder>...): fails the configure step if a folder of
# the current source folder holds a CMakeLists.txt but is not in the list.
function(pelbo_check_folders)
  file(GLOB lists RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(list IN LISTS lists)
    get_filename_component(folder "${list}" DIRECTORY)
    if(NOT folder IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${folder} has a CMakeLists.txt "
        "but is not named in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()

# pelbo_add_folders(<folder>...): add_subdirectory of each, in this order,
# then pelbo_check_folders of the same list.
function(pelbo_add_folders)
  foreach(folder IN LISTS ARGN)
    add_subdirectory(${folder})
  endforeach()
  pelbo_check_folders(${ARGN})
endfunction()
