// `sample_bundle DIR`: writes the sample bundle DIR/Sample.app (the sample movie with its button, the
// descriptor) and prints its path. `make run` runs the main program on it.
#include <cstdio>
#include <string>

#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/sample_movies.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sample_bundle DIR\n");
    return 2;
  }
  tarro::bundle::BundleSpec spec;
  spec.movie = tarro::samples::sampleMovie();
  std::string path, error;
  if (!tarro::bundle::writeBundle(argv[1], spec, &path, &error)) {
    std::fprintf(stderr, "sample_bundle: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
