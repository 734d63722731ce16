# Removes the files the installs wrote, then the folders of this package
# that are left empty: every folder at or below one named "ejmtdic" that held
# an installed file, deepest first (the empty folders of the sample data,
# tm2_usr among them, included).  Folders shared with other packages (bin,
# lib, share/man/man1, share/doc) stay, empty or not.
#
# Which installs: BUILD names a build tree, whose every manifest is read
# (install_manifest.txt of a whole install, install_manifest_NAME.txt of
# each `cmake --install --component NAME`), so that whatever the last
# installs of its components wrote is removed, and the manifests with them
# (an install long ago of one component elsewhere is not removed again by a
# later uninstall); or MANIFEST names the manifests themselves (a list),
# which are left as they are.
if(DEFINED BUILD)
  file(GLOB MANIFEST "${BUILD}/install_manifest.txt" "${BUILD}/install_manifest_*.txt")
  if(NOT MANIFEST)
    message(FATAL_ERROR "no install manifest in ${BUILD}: nothing was installed from this build")
  endif()
endif()
set(files "")
foreach(m IN LISTS MANIFEST)
  if(NOT EXISTS "${m}")
    message(FATAL_ERROR "no install manifest ${m}: nothing was installed from this build")
  endif()
  file(STRINGS "${m}" some)
  list(APPEND files ${some})
endforeach()
list(REMOVE_DUPLICATES files)
set(tops "")
foreach(f IN LISTS files)
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    file(REMOVE "${f}")
  endif()
  if(f MATCHES "^(.*/(share|doc|cmake|include)/ejmtdic)/")
    list(APPEND tops "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES tops)
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY "${top}")
    continue()
  endif()
  file(GLOB_RECURSE below LIST_DIRECTORIES true "${top}/*")
  set(dirs "${top}")
  foreach(d IN LISTS below)
    if(IS_DIRECTORY "${d}" AND NOT IS_SYMLINK "${d}")
      list(APPEND dirs "${d}")
    endif()
  endforeach()
  # Deepest first: a longer path cannot hold a shorter one.
  list(SORT dirs ORDER DESCENDING)
  foreach(d IN LISTS dirs)
    file(GLOB left LIST_DIRECTORIES true "${d}/*" "${d}/.*")
    if(NOT left)
      file(REMOVE_RECURSE "${d}")
    endif()
  endforeach()
endforeach()
if(DEFINED BUILD)
  file(REMOVE ${MANIFEST})
endif()
