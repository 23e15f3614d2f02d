// Where the build put what the tests run, and where they keep their files: absolute paths, in
// one source the build generates (built.cpp in the build tree). They are not -D flags, which
// would put the build folder on every test's command line and make the compiler cache miss each
// of them in a clone at another path.
#pragma once

namespace built {

extern const char* const Seq;
extern const char* const Nobuf;
extern const char* const Testing; // readrace_seq's driver over the fault-injecting layer
extern const char* const Bin;     // the folder readrace_compare finds the two programs in
extern const char* const Prepare;
extern const char* const Compare;
extern const char* const ControlSeq; // readrace_seq's control
extern const char* const Bench;
extern const char* const VerdictSim;
extern const char* const ManPages;      // the packed manual pages, *.1.gz
extern const char* const Schema;        // tests/compare.schema.json
extern const char* const ModelFs;       // the FUSE device model; "" where FUSE was not found
extern const char* const WindowsBuilds; // the mingw-* build trees' folder; "" for none
extern const char* const Scratch;       // the tests' scratch folders go under it

} // namespace built
