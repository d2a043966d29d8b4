// The platform font names of the bold, italic and bold-italic styles of the families a device font name
// most often leads to (the targets of the generic names among them). A family not in the table answers
// null, and the caller keeps the family name.
#pragma once

namespace stagetext {

// Exact family name; the regular style answers the family's regular face name.
const char* fontStyleTable(const char* family, bool bold, bool italic);

}  // namespace stagetext
