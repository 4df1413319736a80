#pragma once
// Where the tests find the programs and files they use. The paths are
// compiled into one source file only (test_paths.cpp), so every other test
// object is the same in any clone and a compiler cache shares it.

namespace pemtic::testing {

const char* binaryPath();        // the pemtic binary of this build
const char* replayServerPath();  // the OpenAI-compatible replay server of this build
const char* sourceDir();         // the source tree
const char* corpusDir();         // data/corpus in the source tree

}  // namespace pemtic::testing

#define PEMTIC_BINARY (::pemtic::testing::binaryPath())
#define PEMTIC_REPLAY_SERVER (::pemtic::testing::replayServerPath())
#define PEMTIC_SOURCE_DIR (::pemtic::testing::sourceDir())
#define PEMTIC_CORPUS_DIR (::pemtic::testing::corpusDir())
