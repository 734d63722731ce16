# Quick start: `make run` builds the library, the programs and the sample
# data (no tests, no benchmarks), analyses data/sample.txt, registers, lists
# and deletes user words in a copy of the sample folder, then learns it into
# a fresh corpus database and prints the head of its dump (all on the build
# tree's own data, never the user's data folder: --user-dir none);
# `make test` builds the library, the programs, the data and the tests (no
# benchmarks) and runs every test;
# `make bench` builds the benchmarks and runs the whole-analysis benchmark
# (table in build/analysis_bench.tsv);
# `make english` builds the full-size English data set build/english (needs
# the Debian package wordnet-base; EDICT's translations come from edict);
# `make quality` measures the chosen parts of speech on real English;
# `make golden` records the expected analysis of the sample text (and of the
# English text with build/english, when built) for the tests.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build programs run test bench compare english quality golden asan cicheck memocheck clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# The default build: the library, the programs, the sample data and the
# tests; the benchmarks are built by `make bench` only.
build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# What `make run` runs (and `make english`, `compare`, `quality` and
# `golden`): the host program, with the library and the data tool that
# compiles the sample data; the same build folder and settings as the
# default build, so that a later `make test` builds on it.
programs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target ejmt sample_data

run: programs
	$(BUILD)/ejmt --user-dir none --dic $(BUILD)/sample data/sample.txt
	$(BUILD)/ejmt --user-dir none --dic $(BUILD)/sample show reads
	$(BUILD)/ejmt --user-dir none --dic $(BUILD)/sample genkei dictionaries
	rm -rf $(BUILD)/run-edit && cp -r $(BUILD)/sample $(BUILD)/run-edit
	$(BUILD)/ejmt --user-dir none --dic $(BUILD)/run-edit add fork n フォーク 名詞
	$(BUILD)/ejmt --user-dir none --dic $(BUILD)/run-edit add rely vt 頼る 五段活用動詞 格助詞=に
	$(BUILD)/ejmt --user-dir none --dic $(BUILD)/run-edit kouho fork
	$(BUILD)/ejmt --user-dir none --dic $(BUILD)/run-edit kouho relying
	$(BUILD)/ejmt --user-dir none --dic $(BUILD)/run-edit show forks
	$(BUILD)/ejmt --user-dir none --dic $(BUILD)/run-edit del fork n フォーク
	rm -f $(BUILD)/sample/corpus_db/sample.cdb $(BUILD)/sample/corpus_db/sample.sav $(BUILD)/sample/corpus_db/sample.jnl
	$(BUILD)/ejmt learn --user-dir none --dic $(BUILD)/sample --corpus $(BUILD)/sample --name sample data/sample.txt
	$(BUILD)/ejmt cdbdump $(BUILD)/sample/corpus_db/sample.cdb | head -20
	@if [ -r $(BUILD)/english/ejcom.dic ]; then \
	    echo "== The analysis above used the sample data $(BUILD)/sample (about 540 words). One sentence through"; \
	    echo "== the English data set $(BUILD)/english, the folder ejmt uses when --dic is not given:"; \
	    echo "It is a nice day for planting tomatoes." | $(BUILD)/ejmt --user-dir none --dic $(BUILD)/english --format tokens; \
	else \
	    echo "== The analysis above used the sample data $(BUILD)/sample (about 540 words, so most words of your own"; \
	    echo "== text are unknown). 'make english' builds the English data set $(BUILD)/english, which ejmt then uses"; \
	    echo "== when --dic is not given."; \
	fi

# A build without tests fails here rather than passing with none run.  Where
# WordNet is installed the English data set is brought up to date first, so
# that its recorded result is checked against the current sources
# (ENGLISH=0 leaves it out: the sanitizer run does, to keep CI short, as
# building the data set with sanitized tools takes minutes; its recorded
# result is checked by the normal run).  The real-size data of the tests
# over the large dictionary are made by their fixture (BigData.Made), once.
ENGLISH ?= 1
test: build
	@if [ "$(ENGLISH)" != 0 ] && [ -r /usr/share/wordnet/index.noun ]; then cmake --build $(BUILD) --target english; fi
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The whole-analysis benchmark over real-size data (needs the Debian package
# wordnet-base): the engine's library and host, and the peers when installed
# (lttoolbox, apertium and apertium-eng-spa; lttoolbox-dev for the
# same-lexicon peer), in words per CPU-second with the ratios.
# BENCH_ARGS="--words 50000" cuts the text, "--rounds 3" repeats each run.
BENCH_ARGS ?=
bench: programs
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks bigdata
	$(BUILD)/bench/analysis_bench --tsv $(BUILD)/analysis_bench.tsv $(BENCH_ARGS)

# The full-size English data set (tools/mkenglish.py): our closed-class
# inventory data/english.lex, the sample lexicon and WordNet, with EDICT's
# translations; without wordnet-base it says so and fails.
english: programs
	cmake --build $(BUILD) --target english

# The byte-identity check of a faster engine: `ejmt --json` of this build
# against a reference over the benchmark text with the large dictionary
# (bench/compare.sh; the first 50,000 words, COMPARE_ARGS=--all the whole
# text).  The reference is COMPARE_REF when given, else the branch
# COMPARE_BRANCH (default main) built in $(BUILD)/ref.  The archive's files
# carry the commit's date, so the reference's build folder is kept only
# while the commit is the same one (an older commit's sources would look
# older than objects built from newer ones).
COMPARE_REF ?=
COMPARE_BRANCH ?= main
COMPARE_ARGS ?=
compare: programs
	cmake --build $(BUILD) --target bigdata
	@ref="$(COMPARE_REF)"; \
	if [ -z "$$ref" ]; then \
	    id=$$(git rev-parse $(COMPARE_BRANCH)^{commit}) || exit 2; \
	    [ "$$(cat $(BUILD)/ref/commit 2>/dev/null)" = "$$id" ] || rm -rf $(BUILD)/ref/build; \
	    rm -rf $(BUILD)/ref/src && mkdir -p $(BUILD)/ref/src && \
	    git archive $$id | tar -x -C $(BUILD)/ref/src && \
	    echo $$id > $(BUILD)/ref/commit && \
	    cmake -S $(BUILD)/ref/src -B $(BUILD)/ref/build -DEJ_BUILD_TESTS=OFF -DEJ_BUILD_BENCH=OFF > /dev/null && \
	    cmake --build $(BUILD)/ref/build -j $(JOBS) --target ejmt > /dev/null || exit 2; \
	    ref=$(BUILD)/ref/build/ejmt; \
	fi; \
	BUILD=$(BUILD) sh bench/compare.sh $(COMPARE_ARGS) "$$ref" $(BUILD)/ejmt

# How well the chosen path tags real English (a benchmark, not a test):
# the accuracy on the hand-tagged development set tests/data/quality/devset.txt,
# the agreement with apertium-tagger (packages lttoolbox, apertium,
# apertium-eng-spa) on the licence texts, and the dictionary coverage.  It
# uses QUALITY_DIC, else $(BUILD)/english when built, else the benchmark's
# real-size data (target bigdata, needs wordnet-base).
# QUALITY_ARGS="--errors 30" also lists the most frequent errors.
QUALITY_DIC ?=
QUALITY_ARGS ?=
quality: programs
	@d="$(QUALITY_DIC)"; \
	if [ -z "$$d" ] && [ -r $(BUILD)/english/ejcom.dic ]; then d=$(BUILD)/english; fi; \
	if [ -z "$$d" ]; then \
	    [ -r $(BUILD)/bigdata/data/ejcom.dic ] || cmake --build $(BUILD) --target bigdata; \
	    d=$(BUILD)/bigdata/data; \
	fi; \
	python3 tests/data/quality/quality.py --ejmt $(BUILD)/ejmt --dic "$$d" $(QUALITY_ARGS)

# The analysis of data/sample.txt that the tests hold the engine to.  After a
# change meant to alter results, rerun this and commit the diff it shows.
golden: programs
	$(BUILD)/ejmt --user-dir none --json -d $(BUILD)/sample data/sample.txt > tests/data/golden/sample.json
	@if [ -r $(BUILD)/english/ejcom.dic ]; then \
	    echo "$(BUILD)/ejmt --user-dir none --json -d $(BUILD)/english tests/data/golden/english.txt > tests/data/golden/english.json"; \
	    $(BUILD)/ejmt --user-dir none --json -d $(BUILD)/english tests/data/golden/english.txt > tests/data/golden/english.json; \
	else echo "golden: $(BUILD)/english not built (make english): english.json left as it is"; fi
	git --no-pager diff --stat -- tests/data/golden

# The sanitizer run is the check build too: every test runs under
# AddressSanitizer and UndefinedBehaviorSanitizer with every cache hit
# recomputed (EJ_MEMO_CHECK, see memocheck below), one build for both.
asan:
	$(MAKE) test BUILD=build-asan ENGLISH=0 CMAKE_FLAGS="-DEJ_SANITIZE=ON -DEJ_MEMO_CHECK=ON -DEJ_BUILD_BENCH=OFF"

# CI's cut of the check build, after `make test` and `make asan`: the
# sanitized check build's ejmt held to this build's over the head of the
# benchmark text, then the fault guard's tests on its portable path
# (EJ_PORTABLE_GUARD, which the sanitizers leave out) in a build of just
# those tests.  The comparison keeps its temporaries and its lock folder in
# $(BUILD)/cicheck-tmp, leaving nothing in the temporary folder.
GUARD_BUILD ?= build-guard
cicheck: programs
	cmake --build $(BUILD) --target bigdata
	rm -rf $(BUILD)/cicheck-tmp && mkdir -m 0700 $(BUILD)/cicheck-tmp
	TMPDIR=$(abspath $(BUILD))/cicheck-tmp EJLOCKDIR=$(abspath $(BUILD))/cicheck-tmp/locks BUILD=$(BUILD) \
	    sh bench/compare.sh --words $(MEMOCHECK_WORDS) $(BUILD)/ejmt build-asan/ejmt
	rm -rf $(BUILD)/cicheck-tmp
	cmake -S . -B $(GUARD_BUILD) -DEJ_PORTABLE_GUARD=ON -DEJ_BUILD_BENCH=OFF $(CMAKE_FLAGS) > /dev/null
	cmake --build $(GUARD_BUILD) -j $(JOBS) --target test_plat test_api
	cd $(GUARD_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -R '^(Guard|Fault)\.'

# The check build: every cache hit and every fast path with a slow twin also
# computes the slow answer and stops the process, naming the cache and both
# answers, at the first difference (EJ_MEMO_CHECK); the fault guard takes
# its portable sigsetjmp path (EJ_PORTABLE_GUARD), so that its tests run on
# it.  The whole suite runs in that build ($(CHECK_BUILD)), then its ejmt is
# held to this build's over the first MEMOCHECK_WORDS words of the benchmark
# text (bench/compare.sh with the large dictionary).
CHECK_BUILD ?= build-check
MEMOCHECK_WORDS ?= 20000
memocheck: build
	cmake --build $(BUILD) --target bigdata
	cmake -S . -B $(CHECK_BUILD) -DEJ_MEMO_CHECK=ON -DEJ_PORTABLE_GUARD=ON -DEJ_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(CHECK_BUILD) -j $(JOBS)
	cd $(CHECK_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	BUILD=$(BUILD) sh bench/compare.sh --words $(MEMOCHECK_WORDS) $(BUILD)/ejmt $(CHECK_BUILD)/ejmt

clean:
	rm -rf build build-asan build-check build-guard
