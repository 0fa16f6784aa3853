// The module, loaded as a host loads it, against the reference reader: over
// the fixed corpus under every host script, and over the shipped examples,
// the two event streams (host file calls, output calls with their records,
// stream results, position records) are the same from first to last.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "reference/corpus.h"
#include "reference/driver.h"

namespace {

using sc5ref::CorpusFile;
using sc5ref::Script;

const std::vector<CorpusFile>& corpus() {
  static const std::vector<CorpusFile> files = [] {
    std::vector<CorpusFile> out = sc5ref::corpusFiles();
    for (const auto& entry : std::filesystem::directory_iterator(SC5_EXAMPLES_DIR)) {
      if (entry.path().extension() != ".sc5") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      out.push_back({"example " + entry.path().filename().string(),
                     {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    return out;
  }();
  return files;
}

const sc5ref::Routines& module() { return sc5ref::loadedModule(SC5FILTER_MODULE_PATH); }

class differential : public testing::TestWithParam<size_t> {};

TEST_P(differential, module_and_reference_agree_on_every_event) {
  const CorpusFile& file = corpus()[GetParam()];
  const std::vector<Script> scripts = sc5ref::corpusScripts(file.bytes);
  int differing = 0;
  for (const Script& script : scripts) {
    const sc5ref::Comparison c = sc5ref::compareReaders(module(), file.bytes, script);
    if (c.difference.empty()) continue;
    if (++differing <= 2)
      ADD_FAILURE() << file.name << " (" << file.bytes.size()
                    << " bytes), host: " << script.describe() << "\n"
                    << c.difference;
  }
  EXPECT_EQ(differing, 0) << "of " << scripts.size() << " scripts for " << file.name;
}

std::string caseName(const testing::TestParamInfo<size_t>& info) {
  std::string name = std::to_string(info.param) + "_";
  for (char c : corpus()[info.param].name)
    name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(corpus, differential, testing::Range<size_t>(0, corpus().size()),
                         caseName);

// The comparison itself sees a difference in any part of an event.
TEST(differential_kit, a_changed_event_is_the_first_difference) {
  const CorpusFile& file = corpus()[0];
  const std::vector<sc5ref::Event> events =
      sc5ref::runScript(sc5ref::referenceReader(), file.bytes, Script{});
  ASSERT_GT(events.size(), 20u);
  EXPECT_EQ(sc5ref::firstDifference(events, events), "");
  for (size_t at : {size_t{3}, events.size() / 2, events.size() - 1}) {
    std::vector<sc5ref::Event> changed = events;
    changed[at].bytes += 'x';
    changed[at].a += 1;
    const std::string report = sc5ref::firstDifference(events, changed);
    EXPECT_NE(report.find("differ at event " + std::to_string(at) + " "), std::string::npos)
        << report;
  }
  std::vector<sc5ref::Event> shorter(events.begin(), events.end() - 1);
  EXPECT_NE(sc5ref::firstDifference(events, shorter), "");
}

}  // namespace
