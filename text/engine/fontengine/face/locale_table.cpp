#include "text/engine/fontengine/face/locale_table.h"

#include <cstring>

#include "text/engine/fontengine/face/char_data.h"

namespace fontengine {

namespace {

constexpr uint32_t tag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

constexpr uint8_t kRtl = kLocaleFlagRightToLeft;

const LocaleRecord kRows[kLocaleRowCount] = {
    {"", "", 0, tag("dflt")},
    {"af", "", 0, tag("AFK ")},
    {"am", "", 0, tag("AMH ")},
    {"ar", "", kRtl, tag("ARA ")},
    {"arn", "", 0, tag("MAP ")},
    {"as", "", 0, tag("ASM ")},
    {"az", "", kLocaleFlagTurkic, tag("AZE ")},
    {"ba", "", 0, tag("BSH ")},
    {"be", "", 0, tag("BEL ")},
    {"bg", "", 0, tag("BGR ")},
    {"bin", "", 0, tag("EDO ")},
    {"bn", "", 0, tag("BEN ")},
    {"bo", "", 0, tag("TIB ")},
    {"br", "", 0, tag("BRE ")},
    {"bs", "", 0, tag("BOS ")},
    {"ca", "", 0, tag("CAT ")},
    {"chr", "", 0, tag("CHR ")},
    {"co", "", 0, tag("COS ")},
    {"cs", "", 0, tag("CSY ")},
    {"cy", "", 0, tag("WEL ")},
    {"da", "", 0, tag("DAN ")},
    {"de", "", 0, tag("DEU ")},
    {"dsb", "", 0, tag("SOR ")},
    {"dv", "", kRtl, tag("DHV ")},
    {"dz", "", 0, tag("DZN ")},
    {"el", "", 0, tag("ELL ")},
    {"en", "", 0, tag("ENG ")},
    {"es", "", 0, tag("ESP ")},
    {"et", "", 0, tag("ETI ")},
    {"eu", "", 0, tag("EUQ ")},
    {"fa", "", 0, tag("FAR ")},
    {"fi", "", 0, tag("FIN ")},
    {"fil", "", 0, tag("PIL ")},
    {"fo", "", 0, tag("FOS ")},
    {"fr", "", 0, tag("FRA ")},
    {"fy", "", 0, tag("FRI ")},
    {"ga", "", 0, tag("GAE ")},
    {"gd", "", 0, tag("GAE ")},
    {"gl", "", 0, tag("GAL ")},
    {"gn", "", 0, tag("GUA ")},
    {"gu", "", 0, tag("GUJ ")},
    {"ha", "", 0, tag("HAU ")},
    {"haw", "", 0, tag("HAW ")},
    {"he", "", kRtl, tag("IWR ")},
    {"hi", "", 0, tag("HIN ")},
    {"hr", "", 0, tag("HRV ")},
    {"hsb", "", 0, tag("SOR ")},
    {"hu", "", 0, tag("HUN ")},
    {"hy", "", 0, tag("HYE ")},
    {"id", "", 0, tag("IND ")},
    {"ig", "", 0, tag("IBO ")},
    {"ii", "", 0, tag("MYI ")},
    {"is", "", 0, tag("ISL ")},
    {"it", "", 0, tag("ITA ")},
    {"iu", "", 0, tag("INU ")},
    {"iw", "", kRtl, tag("IWR ")},
    {"ja", "", 0, tag("JAN ")},
    {"ji", "", 0, tag("JII ")},
    {"ka", "", 0, tag("KAT ")},
    {"kk", "", 0, tag("KAZ ")},
    {"kl", "", 0, tag("GRN ")},
    {"km", "", 0, tag("KHM ")},
    {"kn", "", 0, tag("KAN ")},
    {"ko", "", 0, tag("KOR ")},
    {"kok", "", 0, tag("KOK ")},
    {"kr", "", 0, tag("KNR ")},
    {"ks", "", 0, tag("KSH ")},
    {"ky", "", 0, tag("KIR ")},
    {"la", "", 0, tag("LAT ")},
    {"lb", "", 0, tag("LTZ ")},
    {"lo", "", 0, tag("LAO ")},
    {"lt", "", 0, tag("LTH ")},
    {"lv", "", 0, tag("LVI ")},
    {"mg", "", 0, tag("MLG ")},
    {"mi", "", 0, tag("MRI ")},
    {"mk", "", 0, tag("MKD ")},
    {"ml", "", 0, tag("MAL ")},
    {"mn", "", 0, tag("MNG ")},
    {"mni", "", 0, tag("MNI ")},
    {"mo", "", 0, tag("MOL ")},
    {"mr", "", 0, tag("MAR ")},
    {"ms", "", 0, tag("MLY ")},
    {"mt", "", 0, tag("MTS ")},
    {"my", "", 0, tag("BRM ")},
    {"ne", "", 0, tag("NEP ")},
    {"nl", "", 0, tag("NLD ")},
    {"no", "", 0, tag("NOR ")},
    {"nso", "", 0, tag("SOT ")},
    {"oc", "", 0, tag("OCI ")},
    {"om", "", 0, tag("ORO ")},
    {"or", "", 0, tag("ORI ")},
    {"pa", "", 0, tag("PAN ")},
    {"pap", "", 0, tag("PAP ")},
    {"pl", "", 0, tag("PLK ")},
    {"ps", "", 0, tag("PAS ")},
    {"pt", "", 0, tag("PTG ")},
    {"qu", "", 0, tag("QUB ")},
    {"rm", "", 0, tag("RMS ")},
    {"ro", "", 0, tag("ROM ")},
    {"ru", "", 0, tag("RUS ")},
    {"rw", "", 0, tag("KIN ")},
    {"sa", "", 0, tag("SAN ")},
    {"sah", "", 0, tag("YAK ")},
    {"sd", "", 0, tag("SND ")},
    {"se", "", 0, tag("NSM ")},
    {"si", "", 0, tag("SNH ")},
    {"sk", "", 0, tag("SKY ")},
    {"sl", "", 0, tag("SLV ")},
    {"sma", "", 0, tag("SSM ")},
    {"smj", "", 0, tag("LSM ")},
    {"smn", "", 0, tag("ISM ")},
    {"sms", "", 0, tag("SKS ")},
    {"so", "", 0, tag("SML ")},
    {"sq", "", 0, tag("SQI ")},
    {"sr", "", 0, tag("SRB ")},
    {"st", "", 0, tag("SXT ")},
    {"sv", "", 0, tag("SVE ")},
    {"sw", "", 0, tag("SWK ")},
    {"syr", "", kRtl, tag("SYR ")},
    {"ta", "", 0, tag("TAM ")},
    {"te", "", 0, tag("TEL ")},
    {"tg", "", 0, tag("TAJ ")},
    {"th", "", 0, tag("THA ")},
    {"ti", "", 0, tag("TGY ")},
    {"tk", "", 0, tag("TKM ")},
    {"tn", "", 0, tag("TNA ")},
    {"tr", "", kLocaleFlagTurkic, tag("TRK ")},
    {"ts", "", 0, tag("TSG ")},
    {"tt", "", 0, tag("TAT ")},
    {"ug", "", 0, tag("UYG ")},
    {"uk", "", 0, tag("UKR ")},
    {"ur", "", kRtl, tag("URD ")},
    {"uz", "", 0, tag("UZB ")},
    {"ve", "", 0, tag("VEN ")},
    {"vi", "", 0, tag("VIT ")},
    {"wo", "", 0, tag("WLF ")},
    {"xh", "", 0, tag("XHS ")},
    {"yo", "", 0, tag("YBA ")},
    {"zh", "", 0, tag("ZHS ")},
    {"zh", "CN", 0, tag("ZHS ")},
    {"zh", "HK", 0, tag("ZHS ")},
    {"zh", "MO", 0, tag("ZHS ")},
    {"zh", "TW", 0, tag("ZHT ")},
    {"zu", "", 0, tag("ZUL ")},
};

size_t boundedLength(const char* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

bool isSeparator(char c) {
  return c == '-' || c == '_';
}

}  // namespace

size_t LocaleRecord::languageLength() const {
  return boundedLength(language, sizeof(language));
}

size_t LocaleRecord::regionLength() const {
  return boundedLength(region, sizeof(region));
}

uint32_t LocaleRecord::otLanguageTag(const LocaleRecord* record) {
  return record ? record->otTag : kRows[0].otTag;
}

uint32_t LocaleRecord::usesTurkicCasing(const LocaleRecord* record) {
  return record && (record->flags & kLocaleFlagTurkic) ? kCaseFlagTurkic : 0;
}

const LocaleRecord* localeRow(uint32_t index) {
  return index < kLocaleRowCount ? &kRows[index] : nullptr;
}

const LocaleRecord* findLocaleRecord(const char* language, size_t languageLength, const char* region,
                                     size_t regionLength) {
  for (uint32_t i = kLocaleRowCount; i-- > 1;) {
    const LocaleRecord& row = kRows[i];
    if (row.languageLength() != languageLength || std::memcmp(row.language, language, languageLength) != 0) {
      continue;
    }
    const size_t rowRegion = row.regionLength();
    if (rowRegion == 0) return &row;
    if (region && rowRegion == regionLength && std::memcmp(row.region, region, regionLength) == 0)
      return &row;
  }
  return &kRows[0];
}

const LocaleRecord* localeForTag(const char* tag, size_t length) {
  if (!tag) return &kRows[0];
  size_t i = 0;
  while (i < length && tag[i] != 0 && !isSeparator(tag[i])) ++i;
  const size_t languageLength = i;
  const char* region = nullptr;
  size_t regionLength = 0;
  if (i < length && isSeparator(tag[i])) {
    size_t start = i + 1;
    size_t end = start;
    while (end < length && tag[end] != 0 && !isSeparator(tag[end])) ++end;
    if (end - start == 4) {
      i = end;  // a script subtag
    }
    if (i < length && isSeparator(tag[i])) {
      start = i + 1;
      end = start;
      while (end < length && tag[end] != 0 && !isSeparator(tag[end])) ++end;
      if (end - start == 2 || end - start == 3) {
        region = tag + start;
        regionLength = end - start;
      }
    }
  }
  return findLocaleRecord(tag, languageLength, region, regionLength);
}

const LocaleRecord* parentLocale(const LocaleRecord* record) {
  if (!record || record == &kRows[0]) return nullptr;
  if (record->regionLength() == 0) return &kRows[0];
  return findLocaleRecord(record->language, record->languageLength(), nullptr, 0);
}

}  // namespace fontengine
