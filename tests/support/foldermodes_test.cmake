# The check of what the suite leaves (foldermodes.cmake) fails a run for
# what the suite's own processes left, and for nothing that other users or
# another checkout's suite make in the temporary folder meanwhile: each case
# records over a scratch build tree, temporary root and lock folder place,
# makes the case's entries and checks.  Everything lies in a scratch folder
# under TMPDIR, removed at the end.
# Inputs: SCRIPT (foldermodes.cmake).
set(tmp "$ENV{TMPDIR}")
if(tmp STREQUAL "")
  set(tmp /tmp)
endif()
execute_process(COMMAND mktemp -d ${tmp}/ejfoldermodes.XXXXXX RESULT_VARIABLE rc OUTPUT_VARIABLE S
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${S}")
  message(FATAL_ERROR "cannot make a scratch folder in ${tmp}")
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE me OUTPUT_STRIP_TRAILING_WHITESPACE)
math(EXPR notme "${me} + 54321")
set(B ${S}/build)
set(L ${S}/tmp)
set(R ${L}/tests-root)
set(A ${S}/accounts.txt)
file(MAKE_DIRECTORY ${B} ${L})
set(failures "")

# Runs the script in MODE, with the scratch temporary folder as TMPDIR; the
# status in rc, the messages in said.
macro(fixture mode)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${L} ${CMAKE_COMMAND} -DMODE=${mode} -DBUILD=${B} -DFILE=${S}/record.txt -DROOT=${R}
                          -DACCOUNTS=${A} -DLOCKS=${L} -P ${SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
endmacro()

# One case: `dirs` made after the record (and `accounts` listed), then the
# check, which passes when `left` is empty and otherwise fails naming it.
function(check_case what dirs accounts left)
  fixture(record)
  if(NOT rc EQUAL 0)
    set(failures "${failures}${what}: the record failed:\n${said}\n" PARENT_SCOPE)
    return()
  endif()
  foreach(d ${dirs})
    file(MAKE_DIRECTORY ${d})
  endforeach()
  foreach(u ${accounts})
    file(APPEND ${A} "${u}\n")
  endforeach()
  fixture(check)
  set(why "")
  if(left STREQUAL "" AND NOT rc EQUAL 0)
    set(why "the check failed:\n${said}")
  elseif(NOT left STREQUAL "")
    if(rc EQUAL 0)
      set(why "the check passed;")
    endif()
    string(FIND "${said}" "left behind in the temporary folder:\n" at)
    foreach(e ${left})
      string(FIND "${said}" "${e}\n" named)
      if(at EQUAL -1 OR named EQUAL -1)
        set(why "${why} it does not name ${e} as left behind:\n${said}")
      endif()
    endforeach()
  endif()
  foreach(d ${dirs})
    list(FIND left "${d}" ours)
    string(FIND "${said}" "${d}\n" named)
    if(ours EQUAL -1 AND NOT named EQUAL -1)
      set(why "${why} it names ${d}, which is not the suite's:\n${said}")
    endif()
  endforeach()
  if(EXISTS ${R})
    set(why "${why} the temporary root ${R} is still there")
  endif()
  if(NOT why STREQUAL "")
    set(failures "${failures}${what}: ${why}\n" PARENT_SCOPE)
  endif()
  foreach(d ${dirs})
    file(REMOVE_RECURSE ${d})
  endforeach()
endfunction()

# Others' entries: another user's running ejmt, the default lock folder of
# an account that used it for the first time, another checkout's run
# folder; an account of the tests that made no lock folder; and a root that
# an interrupted run left, which is made afresh.
math(EXPR made "${me} + 54322")
set(others ${L}/ejmt-reg-4242-abcdef ${L}/ejmtdic-locks-${notme} ${L}/ejtest-run.abcdef)
file(MAKE_DIRECTORY ${R}/ejtest-run.stale)
check_case("what others make" "${others}" "${made}" "")
# The suite's own: a run folder and a hidden file left in its root, the
# default lock folders of its user and of an account the tests made.
set(ours ${R}/ejtest-run.abcdef ${R}/.ejhidden ${L}/ejmtdic-locks-${me} ${L}/ejmtdic-locks-${made})
check_case("what the suite leaves" "${ours};${others}" "${made}" "${ours}")

# A root that is a link is refused, and where it points is left as it was.
file(REMOVE_RECURSE ${R})
file(MAKE_DIRECTORY ${S}/elsewhere/ejtest-run.stale)
file(CREATE_LINK ${S}/elsewhere ${R} SYMBOLIC)
fixture(record)
if(rc EQUAL 0 OR NOT said MATCHES "is there already and is not a folder of yours")
  set(failures "${failures}a root that is a link: the record did not refuse it:\n${said}\n")
endif()
if(NOT IS_SYMLINK ${R} OR NOT IS_DIRECTORY ${S}/elsewhere/ejtest-run.stale)
  set(failures "${failures}a root that is a link: the link or its folder was changed\n")
endif()

file(REMOVE_RECURSE ${S})
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
