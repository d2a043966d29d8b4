// `sample_bundle DIR [sample|moving|button]`: writes a bundle of the sample movie (the default) or of one of
// the end-to-end fixtures' movies into DIR and prints its path. `make run` runs the main program on the
// sample.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/sample_movies.h"

int main(int argc, char** argv) {
  const char* which = argc == 3 ? argv[2] : "sample";
  tarro::bundle::BundleSpec spec;
  if (std::strcmp(which, "sample") == 0) {
    spec.movie = tarro::samples::sampleMovie();
  } else if (std::strcmp(which, "moving") == 0) {
    spec.name = "Moving";
    spec.movie = tarro::samples::movingSquareMovie();
  } else if (std::strcmp(which, "button") == 0) {
    spec.name = "Button";
    spec.movie = tarro::samples::stageButtonMovie();
  }
  if ((argc != 2 && argc != 3) || spec.movie.empty()) {
    std::fprintf(stderr, "usage: sample_bundle DIR [sample|moving|button]\n");
    return 2;
  }
  std::string path, error;
  if (!tarro::bundle::writeBundle(argv[1], spec, &path, &error)) {
    std::fprintf(stderr, "sample_bundle: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
