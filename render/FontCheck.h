// The fonts a drawing's text asks for, and whether the machine has them. A family that
// fontconfig cannot find makes librsvg draw the text in some other font (or, with a font
// lacking its characters, as empty boxes), which the image alone does not say.
#pragma once

#include "platform/plain/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace rasterwell::render {

using rw::BasicFailed;
using rw::BasicResult;
using rw::fail;

// One font-family value as written: the families in the order they are tried.
using FamilyList = std::vector<std::string>;

// The family lists that apply to text with something to show in it: a text element's own
// (font-family attribute, style property, font shorthand or a style sheet rule of its element
// name, class or id), else its ancestors'. Each list once, in the order met. A document that
// is not well-formed XML gives the lists read before the fault.
std::vector<FamilyList> textFontFamilies(std::string_view svg);

// CSS's generic names (serif, sans-serif, monospace, ...), which fontconfig always answers.
bool isGenericFamily(std::string_view family);

// Adds a folder of fonts for everything drawn after (fontconfig's application fonts).
BasicResult<> addFontFolder(const std::string& folder);

// One sentence for each list none of whose families the machine has (and none generic).
std::vector<std::string> missingFontWarnings(const std::vector<FamilyList>& lists);

} // namespace rasterwell::render
