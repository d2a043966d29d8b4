// The entry script's package-level functions from native code: every member of the builtin block has its
// definition (none is left on the generated "not implemented" fallback), bugzilla is hidden from content
// below API 712, and the functions read the running code's compatibility flags.
#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/code_context.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_core::testing {
namespace {

// The function symbols of this executable that are still bound to a weak definition, demangled, among
// those whose names start with one of the prefixes. A strong definition replaces a weak one at link
// time, so the generated fallbacks (weak) that nothing replaced are exactly these.
std::vector<std::string> weakFunctions(const std::vector<std::string>& prefixes) {
  std::vector<std::string> found;
  int fd = ::open("/proc/self/exe", O_RDONLY);
  if (fd < 0) return {"cannot open /proc/self/exe"};
  struct stat st {};
  ::fstat(fd, &st);
  const size_t size = size_t(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return {"cannot map /proc/self/exe"};
  const auto* image = static_cast<const uint8_t*>(map);
  auto inside = [&](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image);
  if (!inside(0, sizeof(Elf64_Ehdr)) || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shentsize != sizeof(Elf64_Shdr) ||
      !inside(header->e_shoff, uint64_t(header->e_shnum) * sizeof(Elf64_Shdr))) {
    ::munmap(map, size);
    return {"not a 64-bit ELF image"};
  }
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image + header->e_shoff);
  for (uint32_t i = 0; i < header->e_shnum; i++) {
    const Elf64_Shdr& symtab = sections[i];
    if (symtab.sh_type != SHT_SYMTAB || symtab.sh_link >= header->e_shnum) continue;
    const Elf64_Shdr& strtab = sections[symtab.sh_link];
    if (!inside(symtab.sh_offset, symtab.sh_size) || !inside(strtab.sh_offset, strtab.sh_size)) continue;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image + symtab.sh_offset);
    const char* names = reinterpret_cast<const char*>(image + strtab.sh_offset);
    for (size_t s = 0; s < symtab.sh_size / sizeof(Elf64_Sym); s++) {
      const Elf64_Sym& sym = symbols[s];
      if (ELF64_ST_BIND(sym.st_info) != STB_WEAK || ELF64_ST_TYPE(sym.st_info) != STT_FUNC ||
          sym.st_shndx == SHN_UNDEF || sym.st_name >= strtab.sh_size)
        continue;
      const char* mangled = names + sym.st_name;
      if (::strnlen(mangled, strtab.sh_size - sym.st_name) == strtab.sh_size - sym.st_name) continue;
      int status = 0;
      char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
      std::string name = status == 0 && demangled ? demangled : mangled;
      std::free(demangled);
      for (const std::string& prefix : prefixes)
        if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
    }
  }
  ::munmap(map, size);
  return found;
}

TEST(BuiltinFallbacks, NoNativeCompiledMemberOrClassIsLeftOnItsFallback) {
  EXPECT_EQ(weakFunctions({"scripts_core::natives::", "scripts_core::compiled::", "scripts_core::glue::"}),
            std::vector<std::string>{});
}

class PackageFunctionsTest : public BuiltinWorld {
 protected:
  // The public namespace content of an API number (660 and up) sees.
  korvex::Namespace* publicAt(int32_t api) { return core->publicNamespaces()->at(uint32_t(api - 660)); }
};

TEST_F(PackageFunctionsTest, BugzillaIsHiddenBelowApi712) {
  EXPECT_EQ(errorOf([&] { global("bugzilla", publicAt(711)); }), 1065);
  Atom bugzilla = global("bugzilla", publicAt(712));
  EXPECT_TRUE(korvex::AvmCore::toBoolean(apply(bugzilla, korvex::kNullObjectAtom, {integer(504525)})));
  EXPECT_FALSE(korvex::AvmCore::toBoolean(apply(bugzilla, korvex::kNullObjectAtom, {integer(504526)})));
}

// The thunks supply the declared defaults; a null string is the text "null".
TEST_F(PackageFunctionsTest, DeclaredDefaultsAndNullArguments) {
  struct Case {
    const char* function;
    std::vector<Atom> args;
    const char* text;
  };
  const Case cases[] = {
      {"decodeURI", {}, "undefined"},
      {"decodeURIComponent", {}, "undefined"},
      {"encodeURI", {}, "undefined"},
      {"encodeURIComponent", {korvex::kNullObjectAtom}, "null"},
      {"escape", {}, "undefined"},
      {"unescape", {korvex::kNullObjectAtom}, "null"},
      {"parseInt", {}, "NaN"},
      {"parseInt", {str("0x10")}, "16"},
      {"parseFloat", {}, "NaN"},
      {"isNaN", {}, "true"},
      {"isFinite", {}, "false"},
      {"isXMLName", {}, "false"},
      {"parseInt", {korvex::kNullObjectAtom, integer(36)}, "1112745"},  // "null" in radix 36
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    Atom f = global(c.function);
    std::vector<Atom> argv{korvex::kNullObjectAtom};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(text(object(f)->call(int32_t(c.args.size()), argv.data())), c.text);
  }
}

// Each function called as compiled code calls it: the strict lookup of its name from a compiled method's
// environment, then the call on the object found.
TEST_F(PackageFunctionsTest, CalledFromCompiledCode) {
  korvex::MethodEnv* env = entryEnv();
  korvex::MethodFrame frame(core.get(), env);
  auto compiledCall = [&](const char* function, std::vector<Atom> args) {
    korvex::Multiname m = qname(function);
    std::vector<Atom> argv{korvex::aotFindPropStrict(nullptr, &m, env, -1, 0, nullptr)};
    argv.insert(argv.end(), args.begin(), args.end());
    return korvex::aotCallPropertyArgs(&frame, &m, int32_t(argv.size()), argv.data());
  };
  struct Case {
    const char* function;
    std::vector<Atom> args;
    const char* text;  // the result's text, or the error's id as "#N"
  };
  const Case cases[] = {
      {"decodeURI", {str("%3B%41")}, "%3BA"},
      {"decodeURI", {str("%4")}, "#1052"},
      {"decodeURIComponent", {str("%3B%C3%A9")}, ";\xC3\xA9"},
      {"decodeURIComponent", {str("%C0%80")}, "#1052"},
      {"encodeURI", {str("a b#?")}, "a%20b#?"},
      {"encodeURIComponent", {str("a b#?")}, "a%20b%23%3F"},
      {"escape", {str("\xC4\x80 @")}, "%u0100%20@"},
      {"unescape", {str("%u0041%4")}, "A%4"},
      {"isNaN", {str("x")}, "true"},
      {"isFinite", {num(1e308)}, "true"},
      {"parseInt", {str(" -0x1f")}, "-31"},
      {"parseInt", {str("z"), integer(36)}, "35"},
      {"parseInt", {str("1"), integer(37)}, "NaN"},
      {"parseFloat", {str("1926557440885622e1237")}, "NaN"},
      {"parseFloat", {str("1.5e3x")}, "1500"},
      {"isXMLName", {str("a:b")}, "false"},
      {"isXMLName", {str("a\xCC\x81")}, "true"},
      {"bugzilla", {integer(574600)}, "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    Atom result = korvex::kUndefinedAtom;
    int32_t error = errorOf([&] { result = compiledCall(c.function, c.args); });
    EXPECT_EQ(error < 0 ? text(result) : "#" + std::to_string(error), c.text);
  }
}

// The toplevel's flags are the running code's: the newest method frame with a code context gives them
// (this world's toplevel answers bits a test sets, so the base's answer is asked for by name).
TEST_F(PackageFunctionsTest, TheRunningCodeContextChoosesTheFlags) {
  using korvex::CompatibilityFlags;
  auto bits = [&] { return toplevel->korvex::Toplevel::compatibilityBits(); };
  const uint32_t newest = CompatibilityFlags(CompatibilityFlags::kNewestVersion).bits();
  EXPECT_EQ(core->codeContext(), nullptr);
  EXPECT_EQ(bits(), newest);
  korvex::CodeContext* v1 = korvex::CodeContext::create(gc.get(), CompatibilityFlags(1));
  korvex::CodeContext* v5 = korvex::CodeContext::create(gc.get(), CompatibilityFlags(5));
  keep[2] = v1;
  keep[3] = v5;
  {
    korvex::MethodFrame outer(core.get(), v1);
    EXPECT_EQ(core->codeContext(), v1);
    EXPECT_EQ(bits(), 0u);
    {
      korvex::MethodFrame inner(core.get(), v5);
      EXPECT_EQ(&core->currentCompatibilityFlags(), &v5->compatibility());
      EXPECT_EQ(bits(), CompatibilityFlags(5).bits());
    }
    EXPECT_EQ(bits(), 0u);
  }
  EXPECT_EQ(bits(), newest);
}

}  // namespace
}  // namespace scripts_core::testing
