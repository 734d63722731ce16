# The suite's temporary root and what the suite leaves.
#
# Every test runs with TMPDIR naming ROOT, a folder of the suite's own in
# the temporary folder: MODE=record (before the first test) makes it afresh,
# searchable by everybody (the processes a test runs as another user reach
# their scratch through it) and writable by the suite's user alone, and
# records the modes of every folder from the build tree and from ROOT up to
# the root; MODE=check (after the last test) compares them, so that a test
# that changed the mode of a folder it did not make fails the run, fails
# the run for whatever is left in ROOT, and removes ROOT.
#
# The one thing of the suite's processes that lands outside ROOT is a
# default lock folder (LOCKS/ejmtdic-locks-UID, LOCKS being /tmp), which
# they make when no lock folder is named: a new one of the suite's user, or
# of an account the tests made (their uids are listed in ACCOUNTS,
# support/account.h), fails the run too.  What other users and other
# checkouts' suites make in the temporary folder meanwhile is theirs: the
# check takes no notice of it.
#
# Inputs: MODE, BUILD (the build tree), FILE (where the record is kept),
# ROOT, ACCOUNTS, LOCKS (default /tmp).
if(NOT DEFINED LOCKS)
  set(LOCKS /tmp)
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE me OUTPUT_STRIP_TRAILING_WHITESPACE)

# The owner's uid of `path` in `var`, "" when it cannot be looked at.
function(owner_of path var)
  execute_process(COMMAND stat -c %u ${path} RESULT_VARIABLE rc OUTPUT_VARIABLE uid ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    set(uid "")
  endif()
  set(${var} "${uid}" PARENT_SCOPE)
endfunction()

# The modes of the folders from the build tree and from ROOT up to the root.
function(folder_modes var)
  set(dirs "")
  foreach(start ${BUILD} ${ROOT})
    get_filename_component(d ${start} REALPATH)
    while(NOT d STREQUAL "/" AND NOT d STREQUAL "")
      list(APPEND dirs ${d})
      get_filename_component(d ${d} DIRECTORY)
    endwhile()
  endforeach()
  list(APPEND dirs /)
  list(REMOVE_DUPLICATES dirs)
  execute_process(COMMAND stat -c "%a %U:%G %n" ${dirs} RESULT_VARIABLE rc OUTPUT_VARIABLE now ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot look at the folders: ${err}")
  endif()
  set(${var} "${now}" PARENT_SCOPE)
endfunction()

file(GLOB lockdirs ${LOCKS}/ejmtdic-locks-*)
list(SORT lockdirs)

if(MODE STREQUAL "record")
  # A root left by a run that was interrupted is removed; one that is no
  # folder of the suite's user is not touched.
  if(IS_SYMLINK ${ROOT} OR EXISTS ${ROOT})
    owner_of(${ROOT} uid)
    if(IS_SYMLINK ${ROOT} OR NOT IS_DIRECTORY ${ROOT} OR NOT uid STREQUAL me)
      message(FATAL_ERROR "${ROOT}, the tests' temporary folder, is there already and is not a folder of yours "
                          "(owner uid ${uid}): remove it, or configure the build with TMPDIR naming another "
                          "temporary folder")
    endif()
    file(REMOVE_RECURSE ${ROOT})
  endif()
  execute_process(COMMAND mkdir -m 0755 ${ROOT} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot make the tests' temporary folder ${ROOT}: ${err}")
  endif()
  folder_modes(now)
  file(WRITE ${FILE} "${now}")
  file(WRITE ${FILE}.locks "${lockdirs}")
  file(REMOVE ${ACCOUNTS})
  return()
endif()

folder_modes(now)
file(READ ${FILE} was)
file(READ ${FILE}.locks before)
set(left "")
if(IS_DIRECTORY ${ROOT})
  file(GLOB left LIST_DIRECTORIES true ${ROOT}/* ${ROOT}/.*)
endif()
# The uids whose default lock folder is the suite's: its user's and the
# accounts' the tests made.
set(ours ${me})
if(EXISTS ${ACCOUNTS})
  file(STRINGS ${ACCOUNTS} made REGEX "^[0-9]+$")
  list(APPEND ours ${made})
endif()
foreach(e ${lockdirs})
  get_filename_component(name ${e} NAME)
  string(REGEX REPLACE "^ejmtdic-locks-" "" uid "${name}")
  list(FIND before "${e}" at)
  list(FIND ours "${uid}" mine)
  if(at EQUAL -1 AND NOT mine EQUAL -1)
    list(APPEND left ${e})
  endif()
endforeach()
list(SORT left)
file(REMOVE_RECURSE ${ROOT})
file(REMOVE ${FILE} ${FILE}.locks ${ACCOUNTS})
if(NOT now STREQUAL was)
  message(FATAL_ERROR "a test changed the mode of a folder it did not make:\nbefore:\n${was}after:\n${now}")
endif()
if(left)
  string(REPLACE ";" "\n" left "${left}")
  message(FATAL_ERROR "a test left behind in the temporary folder:\n${left}")
endif()
