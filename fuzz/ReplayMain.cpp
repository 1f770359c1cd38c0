// SPDX-License-Identifier: GPL-3.0-or-later
// A main for fuzz targets built without libFuzzer: feeds each file (or every file of each
// folder) named on the command line to LLVMFuzzerTestOneInput once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size);

namespace {

void Replay(const std::filesystem::path &File) {
  std::ifstream In(File, std::ios::binary);
  const std::vector<std::uint8_t> Bytes{std::istreambuf_iterator<char>(In), {}};
  LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
}

} // namespace

int main(int argc, char **argv) {
  int Count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path Path(argv[i]);
    if (std::filesystem::is_directory(Path)) {
      for (const auto &Entry : std::filesystem::recursive_directory_iterator(Path))
        if (Entry.is_regular_file()) {
          Replay(Entry.path());
          ++Count;
        }
    } else {
      Replay(Path);
      ++Count;
    }
  }
  std::cout << "replayed " << Count << " inputs\n";
  return 0;
}
