#include "support/test_paths.hpp"

namespace pemtic::testing {

const char* binaryPath() { return PEMTIC_TEST_BINARY; }
const char* replayServerPath() { return PEMTIC_TEST_REPLAY_SERVER; }
const char* sourceDir() { return PEMTIC_TEST_SOURCE_DIR; }
const char* corpusDir() { return PEMTIC_TEST_CORPUS_DIR; }

}  // namespace pemtic::testing
