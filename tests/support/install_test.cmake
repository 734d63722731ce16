# Installs the built tree into a fresh prefix and checks that it works from
# there alone: the installed ejmt analyses a text on its installed sample
# data, a C program builds through pkg-config and another through
# find_package, and both start the engine, all without LD_LIBRARY_PATH; an
# ordinary user uses the installed data read-only, with a data folder of
# their own; uninstalling leaves no folder of the package behind.
#
# The build tree's install manifests are its user's (the uninstall target
# reads them): every install here keeps a manifest of its own, and the
# build's are as they were when the test ends, passed or failed.  Around
# the checks an install of the user's kind (the whole tree, then a component
# alone, as `--component english` is) shows that the uninstall target
# removes all that those installs wrote.  The checks install everything but
# the English data set (`--component Unspecified`), so that nothing here
# depends on whether it is built.
# Inputs: BUILD (the build tree), SRC (the source tree), OUT (scratch), CC.
set(SAVED ${OUT}-manifests)   # the build's manifests while the test runs

# Puts the build's manifests back as they were (SAVED), and forgets them.
function(restore_manifests)
  if(IS_DIRECTORY ${SAVED})
    file(GLOB now ${BUILD}/install_manifest*.txt)
    if(now)
      file(REMOVE ${now})
    endif()
    file(GLOB kept ${SAVED}/install_manifest*.txt)
    if(kept)
      file(COPY ${kept} DESTINATION ${BUILD})
    endif()
    file(REMOVE_RECURSE ${SAVED})
  endif()
endfunction()

function(fail)
  restore_manifests()
  if(NOBODY_ROOT)
    file(REMOVE_RECURSE ${NOBODY_ROOT})
  endif()
  message(FATAL_ERROR ${ARGN})
endfunction()

# A run stopped before it could restore them (killed at its time-out) left
# them in SAVED.
restore_manifests()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT} ${SAVED})
file(GLOB manifests ${BUILD}/install_manifest*.txt)
if(manifests)
  file(COPY ${manifests} DESTINATION ${SAVED})
endif()
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{EJMT_DICDIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The files a prefix holds, and the folders of the package there; empty
# after an uninstall (the folders other packages share may stay).
function(check_uninstalled prefix what)
  file(GLOB_RECURSE left LIST_DIRECTORIES true ${prefix}/*)
  foreach(f IN LISTS left)
    if(f MATCHES "ejmtdic" OR NOT IS_DIRECTORY ${f})
      fail("${what} left ${f}")
    endif()
  endforeach()
endfunction()

# The user's installs: the whole tree (the English data set with it where
# it is built), then a component alone (into a prefix of its own, so that
# only its manifest names what it wrote), each writing its manifest into
# the build tree as `cmake --install` does.
file(GLOB manifests ${BUILD}/install_manifest*.txt)
if(manifests)
  file(REMOVE ${manifests})
endif()
set(U ${OUT}/user-prefix)
run("the user's install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${U})
set(UC ${OUT}/user-component)
run("the user's install of a component" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${UC}
    --component Unspecified)
foreach(f ${BUILD}/install_manifest.txt ${BUILD}/install_manifest_Unspecified.txt)
  if(NOT EXISTS ${f})
    fail("the user's install wrote no ${f}")
  endif()
endforeach()
if(EXISTS ${BUILD}/english/ejcom.dic AND NOT EXISTS ${U}/share/ejmtdic/english/ejcom.dic)
  fail("a whole install leaves out the English data set built in ${BUILD}/english")
endif()
if(NOT EXISTS ${BUILD}/english AND EXISTS ${U}/share/ejmtdic/english)
  fail("an install made ${U}/share/ejmtdic/english from no English data set")
endif()
set(USER_MANIFESTS ${OUT}/user-manifests)
file(MAKE_DIRECTORY ${USER_MANIFESTS})
file(GLOB manifests ${BUILD}/install_manifest*.txt)
file(COPY ${manifests} DESTINATION ${USER_MANIFESTS})

# An install of the checks' own: the tree but the English data set into
# `prefix`, its manifest kept as `manifest`, the build's manifests left as
# the user's installs wrote them.
function(install_own what prefix manifest)
  run("${what}" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} --component Unspecified)
  configure_file(${BUILD}/install_manifest_Unspecified.txt ${manifest} COPYONLY)
  file(GLOB now ${BUILD}/install_manifest*.txt)
  file(REMOVE ${now})
  file(GLOB kept ${USER_MANIFESTS}/install_manifest*.txt)
  file(COPY ${kept} DESTINATION ${BUILD})
endfunction()

# The English data set installed alone carries the licence and attribution
# notices of its sources and the project's licence; without a data set
# built the component installs nothing.
set(PE ${OUT}/english-alone)
run("install of the English data alone" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PE} --component english)
set(english_manifest ${BUILD}/install_manifest_english.txt)
if(EXISTS ${english_manifest})
  configure_file(${english_manifest} ${OUT}/manifest-english.txt COPYONLY)
else()
  file(WRITE ${OUT}/manifest-english.txt "")
endif()
file(GLOB now ${BUILD}/install_manifest*.txt)
file(REMOVE ${now})
file(GLOB kept ${USER_MANIFESTS}/install_manifest*.txt)
file(COPY ${kept} DESTINATION ${BUILD})
if(EXISTS ${BUILD}/english/ejcom.dic)
  foreach(f share/ejmtdic/english/ejcom.dic share/doc/ejmtdic/english-data-notices.md share/doc/ejmtdic/LICENSE)
    if(NOT EXISTS ${PE}/${f})
      fail("the English data installed alone (--component english) leaves out ${f}")
    endif()
  endforeach()
  file(STRINGS ${PE}/share/doc/ejmtdic/english-data-notices.md hits REGEX "Attribution-ShareAlike")
  if(NOT hits)
    fail("${PE}/share/doc/ejmtdic/english-data-notices.md does not carry the EDICT attribution")
  endif()
  run("uninstall of the English data alone" ${CMAKE_COMMAND} -DMANIFEST=${OUT}/manifest-english.txt
      -P ${SRC}/cmake/uninstall.cmake)
  check_uninstalled(${PE} "the uninstall of the English data alone")
else()
  message(STATUS "no English data set in ${BUILD}/english: its install alone is checked to write nothing")
  check_uninstalled(${PE} "--component english without an English data set")
endif()

set(P ${OUT}/prefix)
install_own("install" ${P} ${OUT}/manifest-prefix.txt)

# No build-tree path is compiled into an installed program as its default.
foreach(prog ejmt ejdata)
  file(STRINGS ${P}/bin/${prog} hits REGEX "${BUILD}/sample")
  if(hits)
    fail("${prog} names the build tree: ${hits}")
  endif()
endforeach()

foreach(page man1/ejmt.1 man1/ejdata.1 man5/ejmtdic-data.5)
  if(NOT EXISTS ${P}/share/man/${page})
    fail("man page ${page} not installed")
  endif()
endforeach()
# The documentation, the project's licence and the English data's notices,
# where the man pages say they are.
foreach(page README.md LICENSE output.md tags.md english-data-notices.md)
  if(NOT EXISTS ${P}/share/doc/ejmtdic/${page})
    fail("${page} not installed in share/doc/ejmtdic")
  endif()
endforeach()
file(STRINGS ${P}/share/doc/ejmtdic/LICENSE hits REGEX "^MIT License$")
if(NOT hits)
  fail("share/doc/ejmtdic/LICENSE is not the MIT licence")
endif()
file(STRINGS ${P}/share/man/man1/ejmt.1 hits REGEX "share/doc/ejmtdic")
if(NOT hits)
  fail("ejmt(1) does not say where the documentation is installed")
endif()

# The installed host program on its installed sample data; the text is
# handed over on standard input from a file written here.
file(WRITE ${OUT}/in.txt "The cat reads books.\n")
run("installed ejmt --help" ${P}/bin/ejmt --help)
execute_process(COMMAND ${P}/bin/ejmt ${OUT}/in.txt RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "EOS")
  fail("installed ejmt failed (${rc}):\n${out}\n${err}")
endif()
run("installed ejdata --help" ${P}/bin/ejdata --help)

# Nothing that using the build tree leaves in its sample folder is shipped:
# no lock file, corpus database, journal or work folder.
file(GLOB_RECURSE leftovers ${P}/share/ejmtdic/*.lck ${P}/share/ejmtdic/*.cdb ${P}/share/ejmtdic/*.sav
     ${P}/share/ejmtdic/*.jnl ${P}/share/ejmtdic/*.tag-*)
if(leftovers OR IS_DIRECTORY ${P}/share/ejmtdic/sample/tmp)
  fail("the install ships what a run left behind: ${leftovers}")
endif()

# The installed tree used by an ordinary user on a system folder it cannot
# write: analysis, every query, add (into the user's own data folder) and
# learn, from the root folder.  As root the checks run as the user nobody,
# on a copy of the installed tree in a folder of the test's own under the
# system's temporary folder (the build tree may lie where only its owner
# can search; no folder the test did not make changes its mode); where
# that user cannot reach it they are skipped with the reason.  An ordinary
# user takes the write bits off the installed data instead.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(H ${OUT}/home)
set(PU ${P})
set(AS "")
set(user_ok TRUE)
set(user_why "")
if(uid STREQUAL "0")
  find_program(SETPRIV setpriv)
  if(SETPRIV)
    execute_process(COMMAND mktemp -d -t ejinstall.XXXXXX RESULT_VARIABLE rc OUTPUT_VARIABLE R
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${R}")
      fail("cannot make a scratch folder in the temporary folder")
    endif()
    set(NOBODY_ROOT ${R})
    set(PU ${R}/prefix)
    set(H ${R}/home)
    execute_process(COMMAND cp -a ${P} ${PU} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      fail("cannot copy the installed tree to ${PU}")
    endif()
    file(MAKE_DIRECTORY ${H} ${H}/tmp)
    execute_process(COMMAND chmod 0755 ${R})
    execute_process(COMMAND chmod -R a+rX ${PU})
    execute_process(COMMAND chown -R 65534:65534 ${H})
    set(AS ${SETPRIV} --reuid=65534 --regid=65534 --clear-groups)
    execute_process(COMMAND ${AS} ${PU}/bin/ejmt --version RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      set(user_ok FALSE)
      string(STRIP "${err}" err)
      set(user_why "the user nobody cannot run ${PU}/bin/ejmt (${rc}: ${err}); set TMPDIR to a folder that user can reach")
    endif()
  else()
    set(user_ok FALSE)
    set(user_why "no setpriv to run as the unprivileged user nobody (Debian: util-linux)")
  endif()
else()
  file(MAKE_DIRECTORY ${H} ${H}/tmp)
  execute_process(COMMAND chmod -R a-w ${P}/share/ejmtdic)
endif()
if(NOT user_ok)
  message(STATUS "skipped: the installed ejmt as an ordinary user: ${user_why}")
else()
  function(as_user what want)
    execute_process(COMMAND ${AS} env HOME=${H} XDG_DATA_HOME= LANG=C EJLOCKDIR=${H}/locks TMPDIR=${H}/tmp ${ARGN}
                    WORKING_DIRECTORY / INPUT_FILE ${OUT}/in.txt
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "${want}")
      fail("${what} as an ordinary user failed (${rc}):\n${out}\n${err}")
    endif()
  endfunction()
  as_user("analysis" "EOS" ${PU}/bin/ejmt)
  as_user("show" "read" ${PU}/bin/ejmt show reads)
  as_user("genkei" "dictionary" ${PU}/bin/ejmt genkei dictionaries)
  as_user("mpos" "." ${PU}/bin/ejmt mpos reads)
  as_user("ypos" "." ${PU}/bin/ejmt ypos n)
  as_user("kouho" "sample" ${PU}/bin/ejmt kouho sample)
  as_user("add" "" ${PU}/bin/ejmt add fork n フォーク 名詞)
  as_user("show of the word added" "フォーク" ${PU}/bin/ejmt show fork)
  as_user("kouho of the word added" "フォーク" ${PU}/bin/ejmt kouho fork)
  as_user("learn" "learnt" ${PU}/bin/ejmt learn)
  foreach(f ejuser.eud corpus_db/corpus.cdb)
    if(NOT EXISTS ${H}/.local/share/ejmtdic/${f})
      fail("the user's ${f} is not in ${H}/.local/share/ejmtdic")
    endif()
  endforeach()
endif()
if(NOT uid STREQUAL "0")
  execute_process(COMMAND chmod -R u+w ${P}/share/ejmtdic)
endif()
if(NOBODY_ROOT)
  file(REMOVE_RECURSE ${NOBODY_ROOT})
  unset(NOBODY_ROOT)
endif()

# The key both consumers start the engine with.
set(REG ${OUT}/reg)
file(MAKE_DIRECTORY ${REG} ${OUT}/work)
file(WRITE ${REG}/ejmt.key "EJPATH=${P}/share/ejmtdic/sample\nEJTMPDIR=${OUT}/work\nEJLOCKDIR=${OUT}/locks\n")
set(ENV{EJMT_REG_USER} ${REG})

# The pkg-config consumer: compiler and linker flags from the .pc file only
# (plus a run path, which pkg-config files do not carry).
find_program(PKGCONF NAMES pkg-config pkgconf)
if(PKGCONF)
  file(GLOB_RECURSE pcs ${P}/*/ejmtdic.pc)
  list(GET pcs 0 pc)
  get_filename_component(pcdir ${pc} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  run("pkg-config" ${PKGCONF} --cflags --libs ejmtdic)
  string(STRIP "${out}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("pkg-config libdir" ${PKGCONF} --variable=libdir ejmtdic)
  string(STRIP "${out}" libdir)
  run("pkg-config consumer build" ${CC} ${SRC}/tests/support/consumer/consumer.c -o ${OUT}/pc_consumer
      ${flags} -Wl,-rpath,${libdir})
  run("pkg-config consumer" ${OUT}/pc_consumer)
  if(NOT out MATCHES "started")
    fail("pkg-config consumer said: ${out}")
  endif()
else()
  # A missing tool leaves its check out, except under CI (as support/missing.h).
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "pkg-config not found (Debian: pkg-config): a failure under CI=true")
  endif()
  message(STATUS "pkg-config not found: its consumer is left out")
endif()

# The find_package consumer.
run("find_package consumer configure" ${CMAKE_COMMAND} -S ${SRC}/tests/support/consumer -B ${OUT}/cm
    -DCMAKE_PREFIX_PATH=${P} -DCMAKE_C_COMPILER=${CC} -DCMAKE_BUILD_TYPE=Release)
run("find_package consumer build" ${CMAKE_COMMAND} --build ${OUT}/cm)
run("find_package consumer" ${OUT}/cm/consumer)
if(NOT out MATCHES "started")
  fail("find_package consumer said: ${out}")
endif()

# The installed tree moved elsewhere still works.
file(RENAME ${P} ${OUT}/moved)
execute_process(COMMAND ${OUT}/moved/bin/ejmt ${OUT}/in.txt RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "EOS")
  fail("moved ejmt failed (${rc}):\n${out}\n${err}")
endif()
# Where an English data set is installed it is the default folder of the
# installed ejmt: here a copy of the sample data, told apart by a word added
# to its user dictionary.
set(M ${OUT}/moved)
file(COPY ${M}/share/ejmtdic/sample/ DESTINATION ${M}/share/ejmtdic/english)
run("add to the installed English data" ${M}/bin/ejmt --user-dir none --dic ${M}/share/ejmtdic/english
    add fork n フォーク 名詞)
run("show without --dic" ${M}/bin/ejmt --user-dir none show fork)
if(NOT out MATCHES "フォーク")
  fail("the installed English data set is not the default folder: show fork said\n${out}")
endif()
run("--help" ${M}/bin/ejmt --help)
string(FIND "${out}" "default here: ${M}/share/ejmtdic/english)" at)
if(at LESS 0)
  fail("ejmt --help does not name the installed English data set as its default:\n${out}")
endif()

# Uninstalling removes every file installed and every folder of the package
# it leaves empty (the sample's empty tm2_usr among them); folders other
# packages share (bin, lib, share/man/man1) stay.
set(P2 ${OUT}/again)
install_own("install again" ${P2} ${OUT}/manifest-again.txt)
run("uninstall" ${CMAKE_COMMAND} -DMANIFEST=${OUT}/manifest-again.txt -P ${SRC}/cmake/uninstall.cmake)
check_uninstalled(${P2} "uninstall")

# The user's installs are still the build's to uninstall, and the uninstall
# target (the same command) removes all that both of them wrote.
foreach(m install_manifest.txt install_manifest_Unspecified.txt)
  file(READ ${USER_MANIFESTS}/${m} want)
  file(READ ${BUILD}/${m} have)
  if(NOT have STREQUAL want)
    fail("the test's installs changed ${BUILD}/${m}")
  endif()
endforeach()
run("the uninstall target" ${CMAKE_COMMAND} -DBUILD=${BUILD} -P ${SRC}/cmake/uninstall.cmake)
check_uninstalled(${U} "the uninstall target")
check_uninstalled(${UC} "the uninstall target")
# What it carried out, it forgets: a later uninstall does not reach into
# those prefixes again.
file(GLOB left ${BUILD}/install_manifest*.txt)
if(left)
  fail("the uninstall target left its manifests: ${left}")
endif()

restore_manifests()
file(REMOVE_RECURSE ${OUT})
