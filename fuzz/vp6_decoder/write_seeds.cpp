// Writes the seed corpus of fuzz/vp6_decoder from the test writer's streams: `vp6_fuzz_seeds DIR`.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/vp6_writer.h"

namespace {

using namespace testvp6;

FramePlan keyOf(int columns, int rows, int version, int profile, bool huffman) {
  FramePlan p;
  p.columns = columns;
  p.rows = rows;
  p.version = version;
  p.profile = profile;
  p.huffman = huffman;
  p.macroblocks.resize(size_t(columns * rows));
  int n = 0;
  for (auto& mb : p.macroblocks)
    for (auto& block : mb.blocks) {
      block.coefficients[0] = int16_t(n % 9 - 4);
      block.coefficients[1 + n % 5] = int16_t(n % 3 ? 2 : -7);
      n++;
    }
  return p;
}

FramePlan interOf(int columns, int rows, bool huffman, int shift) {
  FramePlan p;
  p.key = false;
  p.huffman = huffman;
  p.loopFilter = shift % 2 == 0;
  p.goldenRefresh = shift == 1;
  p.macroblocks.resize(size_t(columns * rows));
  const uint8_t types[] = {0, 2, 3, 4, 1, 5, 6, 7, 8, 9};
  int n = shift;
  for (auto& mb : p.macroblocks) {
    mb.type = types[n % 10];
    mb.vector = {int16_t(n % 7 - 3), int16_t(n % 5 - 2)};
    for (int b = 0; b < 4; b++) {
      mb.blockTypes[b] = uint8_t(b % 2 ? 2 : 0);
      mb.blockVectors[b] = {int16_t(b - 1), int16_t(1 - b)};
    }
    mb.blocks[n % 6].coefficients[2] = 3;
    n++;
  }
  return p;
}

void put(std::vector<uint8_t>& out, const std::vector<uint8_t>& frame) {
  out.push_back(uint8_t(frame.size() >> 8));
  out.push_back(uint8_t(frame.size()));
  out.insert(out.end(), frame.begin(), frame.end());
}

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vp6_fuzz_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (const bool huffman : {false, true}) {
    Vp6Writer writer;
    std::vector<uint8_t> seed = {0};
    put(seed, writer.writeFrame(keyOf(3, 2, 8, 1, huffman)));
    for (int k = 0; k < 3; k++) put(seed, writer.writeFrame(interOf(3, 2, huffman, k)));
    save(dir + (huffman ? "/huffman_key_and_three_inter" : "/key_and_three_inter"), seed);
  }
  Vp6Writer colour, alpha;
  std::vector<uint8_t> seed = {0x31};
  for (int k = 0; k < 3; k++) {
    put(seed, colour.writeFrame(k == 0 ? keyOf(2, 2, 6, 0, false) : interOf(2, 2, false, k)));
    put(seed, alpha.writeFrame(k == 0 ? keyOf(2, 2, 7, 1, false) : interOf(2, 2, false, k + 3)));
  }
  save(dir + "/alpha_pair", seed);
  return 0;
}
