// Cells of an S-63 exchange set, which come encrypted and cannot be read until the data provider's
// tools have decrypted them.
#pragma once

#include <string>

namespace qorvel {

// Whether the file is an encrypted cell: its first 24 bytes are no ISO 8211 leader, and an
// S-63 exchange set's marker file (SERIAL.ENC or PERMIT.TXT, in any letter case) is in the
// cell's folder or one of the folders above it, up to the exchange set's root. A file that does
// begin with an ISO 8211 leader is never taken as encrypted, whatever lies beside it: the
// encryption covers the whole file, so an encrypted cell's first bytes are random.
bool IsEncryptedCell(const std::string& path);

}  // namespace qorvel
