// The vCard reader and writer (app/vcard.h) and the text encodings
// (app/text_encoding.h) under the names the tool's commands use.
#pragma once

#include "app/text_encoding.h"
#include "app/vcard.h"

namespace kestrel::tool {

using app::CardPart;
using app::Contact;
using app::KeptProperty;
using app::VcardParse;
using app::kCardParts;
using app::kept_line;
using app::parse_property;
using app::parse_vcards;
using app::read_vcards;
using app::VcardReader;
using app::vcard_escape;
using app::vcard_fold;
using app::vcard_split;
using app::vcard_unescape;
using app::write_vcard;

using app::Decoded;
using app::Encoding;
using app::TextDecoder;
using app::decode_text;
using app::encoding_from_name;
using app::encoding_name;
using app::single_byte_to_utf8;
using app::valid_utf8;

}  // namespace kestrel::tool
