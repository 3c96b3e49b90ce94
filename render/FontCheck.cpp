/*
 * Finds the font families an SVG's text asks for, and words warnings for those fontconfig cannot
 * supply. textFontFamilies runs GLib's markup parser over the document, in two passes when it may
 * hold style sheets: the first pass gathers the sheets into rules, the second tracks the family
 * list each open element inherits or sets. Each distinct non-empty list that reaches non-blank
 * text inside a text element is collected. missingFontWarnings asks fontconfig to match each
 * family of those lists and writes one sentence per list with none installed. addFontFolder adds a
 * folder whose fonts later lookups can find.
 */
#include "FontCheck.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace rasterwell::render {

namespace {

// Longest family name a warning repeats; at most this many warnings for one drawing.
constexpr std::size_t kLongestName = 200;
constexpr std::size_t kMostWarnings = 20;

// The blanks CSS counts as white space; a vertical tab is not one.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// ASCII only: any other byte, including those of UTF-8 sequences, is left as it is.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// "a, 'b c', \"d\"" -> a, b c, d. Commas inside quotes belong to the name.
FamilyList familyList(std::string_view value)
{
    value = trimmed(value);
    // Everything from the first "!" on is cut, as for "!important".
    if (const std::size_t important = value.find('!'); important != std::string_view::npos)
        value = trimmed(value.substr(0, important));
    FamilyList out;
    // These CSS-wide keywords name no family; the empty list they give is taken by callers as
    // nothing set.
    if (lowered(value) == "inherit" || lowered(value) == "initial" || lowered(value) == "unset")
        return out;
    std::string current;
    // quote is the open quote character, 0 outside quotes; quoted says the current name was
    // quoted, so text after its closing quote up to the comma is dropped. For example "'Open Sans'
    // Bold, serif" gives "Open Sans" and "serif".
    char quote = 0;
    bool quoted = false;
    auto finish = [&] {
        // A quoted name is kept exactly, its blanks included.
        std::string name(quoted ? std::string_view(current) : trimmed(current));
        if (!quoted) {
            // Unquoted names are identifiers: runs of blanks count as one.
            std::string collapsed;
            for (char c : name)
                if (!isSpace(c) || (!collapsed.empty() && collapsed.back() != ' '))
                    collapsed.push_back(isSpace(c) ? ' ' : c);
            name = std::string(trimmed(collapsed));
        }
        // Empty names, as from ",," or "''", are skipped.
        if (!name.empty())
            out.push_back(std::move(name));
        current.clear();
        quoted = false;
    };
    for (char c : value) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                current.push_back(c);
        } else if (c == '"' || c == '\'') {
            quote = c;
            quoted = true;
            // Text before an opening quote is dropped; the quoted part alone is the name.
            current.clear();
        } else if (c == ',') {
            finish();
        } else if (!quoted) {
            current.push_back(c);
        }
    }
    // The last name has no comma after it; an unclosed quote still yields what it collected.
    finish();
    return out;
}

// The families of the CSS font shorthand: what follows the size (and its line height).
FamilyList shorthandFamilies(std::string_view value)
{
    value = trimmed(value);
    std::size_t at = 0;
    // Tokens before the size (style, weight, variant) are skipped one by one.
    while (at < value.size()) {
        while (at < value.size() && isSpace(value[at]))
            ++at;
        std::size_t end = at;
        // A token also stops at a quote, which starts a quoted family.
        while (end < value.size() && !isSpace(value[end]) && value[end] != '"' &&
               value[end] != '\'')
            ++end;
        const std::string token = lowered(value.substr(at, end - at));
        static constexpr std::array<std::string_view, 9> sizeWords{
            "xx-small", "x-small",  "small",  "medium", "large",
            "x-large",  "xx-large", "larger", "smaller"};
        // The first token that starts with a digit or "." or is a size keyword is taken as the
        // size. In "bold 12px/1.5 Serif", "bold" is skipped and "12px/1.5" is the size, which
        // leaves "Serif".
        const bool isSize =
            !token.empty() && ((token[0] >= '0' && token[0] <= '9') || token[0] == '.' ||
                               std::find(sizeWords.begin(), sizeWords.end(),
                                         token.substr(0, token.find('/'))) != sizeWords.end());
        // An empty token means a quote came before any size, and then no families are read.
        if (token.empty())
            return {};
        at = end;
        if (!isSize)
            continue;
        // In "12px / 1.5 Serif" the token is just "12px", so the "/" and the height after it are
        // skipped here, which leaves "Serif".
        std::string_view rest = trimmed(value.substr(at));
        // "12px / 1.5 Serif": the line height goes too.
        if (!rest.empty() && rest.front() == '/') {
            rest = trimmed(rest.substr(1));
            std::size_t skip = 0;
            while (skip < rest.size() && !isSpace(rest[skip]))
                ++skip;
            rest = rest.substr(skip);
        }
        return familyList(rest);
    }
    // No size was found, so the shorthand names no families.
    return {};
}

// The font-family a list of declarations ("a: b; c: d") sets, if any; the last one counts.
std::optional<FamilyList> declaredFamilies(std::string_view declarations)
{
    std::optional<FamilyList> found;
    while (!declarations.empty()) {
        std::size_t end = 0;
        char quote = 0;
        // The declaration ends at the first ";" outside quotes, so a ";" inside a quoted family
        // name does not split it.
        for (; end < declarations.size(); ++end) {
            const char c = declarations[end];
            if (quote && c == quote)
                quote = 0;
            else if (!quote && (c == '"' || c == '\''))
                quote = c;
            else if (!quote && c == ';')
                break;
        }
        const std::string_view declaration = declarations.substr(0, end);
        // The min keeps a last declaration with no ";" from stepping past the end.
        declarations.remove_prefix(std::min(end + 1, declarations.size()));
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name = lowered(trimmed(declaration.substr(0, colon)));
        const std::string_view value = declaration.substr(colon + 1);
        // Each font-family or font declaration replaces what an earlier one found.
        if (name == "font-family")
            found = familyList(value);
        else if (name == "font")
            found = shorthandFamilies(value);
    }
    // When the last one gave an empty list, as "font-family: A; font-family: inherit" does, the
    // result is no family set at all.
    if (found && found->empty())
        return std::nullopt;
    return found;
}

// One compound selector of a style sheet rule (the last of a complex one: the element
// the declarations reach), and the families it sets.
struct Rule
{
    std::string element; // empty: any
    std::vector<std::string> classes;
    std::string id;
    // 1 for an element name, 10 per class, 100 for an id: "text.title" scores 11.
    int specificity = 0;
    FamilyList families;
};

std::vector<Rule> styleRules(std::string sheet)
{
    // Comments go first: they may hold anything.
    for (std::size_t open = sheet.find("/*"); open != std::string::npos; open = sheet.find("/*")) {
        const std::size_t close = sheet.find("*/", open + 2);
        // A comment that is never closed erases the rest of the sheet.
        sheet.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    std::vector<Rule> rules;
    std::string_view rest = sheet;
    while (!rest.empty()) {
        const std::size_t open = rest.find('{');
        if (open == std::string_view::npos)
            break;
        const std::size_t close = rest.find('}', open);
        const std::string_view selectors = trimmed(rest.substr(0, open));
        // A block with no closing brace runs to the end of the sheet.
        const std::string_view block = rest.substr(
            open + 1, (close == std::string_view::npos ? rest.size() : close) - open - 1);
        rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
        // @font-face and other at-rules name no element.
        if (selectors.empty() || selectors.front() == '@')
            continue;
        const std::optional<FamilyList> families = declaredFamilies(block);
        if (!families)
            continue;
        std::string_view list = selectors;
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            std::string_view selector = trimmed(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            // Only the part after the last combinator is kept, so "g > text.title" matches any
            // text with class "title", whatever its ancestors.
            const std::size_t last = selector.find_last_of(" \t\n\r>+~");
            if (last != std::string_view::npos)
                selector = selector.substr(last + 1);
            // Selectors with pseudo-classes or attribute tests are not handled and are skipped
            // whole.
            if (selector.empty() || selector.find_first_of(":[") != std::string_view::npos)
                continue;
            Rule rule;
            rule.families = *families;
            std::size_t at = 0;
            auto word = [&] {
                std::size_t end = at;
                while (end < selector.size() && selector[end] != '.' && selector[end] != '#')
                    ++end;
                std::string out(selector.substr(at, end - at));
                at = end;
                return out;
            };
            // A selector starting with a name names an element; "*" matches any and scores
            // nothing.
            if (selector[0] != '.' && selector[0] != '#') {
                rule.element = word();
                if (rule.element == "*")
                    rule.element.clear();
                else
                    rule.specificity += 1;
            }
            // After the name, each "." starts a class and anything else an id. For example
            // "text.a#b" scores 1 + 10 + 100 = 111.
            while (at < selector.size()) {
                const char kind = selector[at++];
                if (kind == '.') {
                    rule.classes.push_back(word());
                    rule.specificity += 10;
                } else {
                    rule.id = word();
                    rule.specificity += 100;
                }
            }
            rules.push_back(std::move(rule));
        }
    }
    return rules;
}

// Drops a namespace prefix: "svg:text" becomes "text".
std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct Scan
{
    bool sheetsOnly = false; // the first pass: only the style sheets are read
    // The text of every style element from the first pass, one newline after each piece.
    std::string sheets;
    // Rules parsed from sheets, matched against each element in the second pass.
    std::vector<Rule> rules;
    struct Frame
    {
        // The families in effect at this element; empty when none is set.
        FamilyList families;
        // Set inside a text element at any depth.
        bool inText = false;
        // Only this element's own character data counts as a sheet; it is not passed to children.
        bool isStyle = false;
    };
    // One frame per open element, pushed in startElement and popped in endElement.
    std::vector<Frame> stack;
    // Distinct lists in the order first met.
    std::vector<FamilyList> found;
};

void startElement(GMarkupParseContext*, const gchar* elementName, const gchar** names,
                  const gchar** values, gpointer data, GError**)
{
    auto& scan = *static_cast<Scan*>(data);
    const std::string_view element = localName(elementName);
    Scan::Frame frame;
    // A child starts from its parent's families and text state; the root starts with none.
    if (!scan.stack.empty()) {
        frame.families = scan.stack.back().families;
        frame.inText = scan.stack.back().inText;
    }
    frame.isStyle = element == "style";
    if (element == "text")
        frame.inText = true;
    // The first pass only needs the stack, so characters can tell style text apart.
    if (scan.sheetsOnly) {
        scan.stack.push_back(std::move(frame));
        return;
    }
    std::optional<FamilyList> attribute, inline_;
    std::vector<std::string_view> classes;
    std::string_view id;
    // GMarkup passes the attribute names as a null-ended array, with values at the same index.
    for (std::size_t i = 0; names[i]; ++i) {
        const std::string_view name = localName(names[i]);
        if (name == "font-family") {
            // An attribute naming no family leaves the inherited one in force.
            if (FamilyList list = familyList(values[i]); !list.empty())
                attribute = std::move(list);
        } else if (name == "style") {
            inline_ = declaredFamilies(values[i]);
        } else if (name == "class") {
            std::string_view list = values[i];
            while (!list.empty()) {
                const std::size_t blank = list.find_first_of(" \t\n\r");
                // blank == 0 comes from repeated blanks and adds no empty class.
                if (blank != 0)
                    classes.push_back(list.substr(0, blank));
                list =
                    blank == std::string_view::npos ? std::string_view() : list.substr(blank + 1);
            }
        } else if (name == "id") {
            id = values[i];
        }
    }
    // A style sheet's rule counts over the presentation attribute, the style attribute over both.
    const Rule* best = nullptr;
    for (const Rule& rule : scan.rules) {
        // A rule matches when its element (if any), its id (if any) and every one of its classes
        // are on this element.
        if (!rule.element.empty() && rule.element != element)
            continue;
        if (!rule.id.empty() && rule.id != id)
            continue;
        if (!std::all_of(rule.classes.begin(), rule.classes.end(), [&](const std::string& c) {
                return std::find(classes.begin(), classes.end(), c) != classes.end();
            }))
            continue;
        // ">=" lets the later of two equally specific rules win.
        if (!best || rule.specificity >= best->specificity)
            best = &rule;
    }
    // The style attribute counts first, then the best rule, then the presentation attribute; with
    // none, the inherited list stays.
    if (inline_)
        frame.families = std::move(*inline_);
    else if (best)
        frame.families = best->families;
    else if (attribute)
        frame.families = std::move(*attribute);
    scan.stack.push_back(std::move(frame));
}

void endElement(GMarkupParseContext*, const gchar*, gpointer data, GError**)
{
    auto& scan = *static_cast<Scan*>(data);
    // The guard keeps an end with no matching start from popping an empty stack.
    if (!scan.stack.empty())
        scan.stack.pop_back();
}

void characters(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**)
{
    auto& scan = *static_cast<Scan*>(data);
    if (scan.stack.empty())
        return;
    const Scan::Frame& frame = scan.stack.back();
    const std::string_view content(text, length);
    // Text inside a style element is collected in the first pass and is never counted as drawn
    // text.
    if (frame.isStyle) {
        if (scan.sheetsOnly)
            scan.sheets.append(content).push_back('\n');
        return;
    }
    // Only the second pass records, and only non-blank text inside a text element with a family
    // set.
    if (scan.sheetsOnly || !frame.inText || frame.families.empty() || trimmed(content).empty())
        return;
    // A linear search keeps each list once.
    if (std::find(scan.found.begin(), scan.found.end(), frame.families) == scan.found.end())
        scan.found.push_back(frame.families);
}

void parse(std::string_view svg, Scan& scan)
{
    // CDATA sections (style sheets often sit in one) come as text.
    static const GMarkupParser parser{startElement, endElement, characters, nullptr, nullptr};
    GMarkupParseContext* context = g_markup_parse_context_new(
        &parser, GMarkupParseFlags(G_MARKUP_TREAT_CDATA_AS_TEXT), &scan, nullptr);
    GError* error = nullptr;
    // A document that is not well-formed keeps what was read before the fault.
    if (g_markup_parse_context_parse(context, svg.data(), gssize(svg.size()), &error))
        g_markup_parse_context_end_parse(context, nullptr);
    if (error)
        g_error_free(error);
    g_markup_parse_context_free(context);
    // Clearing the stack means the second pass does not start under frames an unfinished first
    // pass left open.
    scan.stack.clear();
}

// Names a family for a person: quoted, cut short when long, never breaking a character.
std::string quotedName(std::string name)
{
    if (name.size() > kLongestName) {
        std::size_t cut = kLongestName;
        // Stepping back over UTF-8 continuation bytes (10xxxxxx) lands the cut on a character's
        // first byte. If the character at byte 199 is three bytes long, byte 200 is a
        // continuation, so 199 bytes are kept.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
            --cut;
        name.resize(cut);
        name += "…";
    }
    // Typographic quotes, which the warnings show around each name.
    return "“" + name + "”";
}

struct PatternDeleter
{
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// What fontconfig gives for the family, as the text's font is looked up.
PatternPtr matchFor(const std::string& family)
{
    // A failed allocation gives no pattern and so no match.
    PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // The config's substitutions and the defaults are applied as for text, so the match is the
    // font that would really be used.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcFontMatch may give no pattern; installed() then reports the family missing.
    return PatternPtr(FcFontMatch(nullptr, pattern.get(), &result));
}

// As fontconfig compares family names: blanks and ASCII case do not count.
bool sameFamily(std::string_view a, std::string_view b)
{
    std::string x, y;
    // lowered is ASCII only, so other case differences still count; only " " is removed.
    for (char c : lowered(a))
        if (c != ' ')
            x.push_back(c);
    for (char c : lowered(b))
        if (c != ' ')
            y.push_back(c);
    return x == y;
}

bool installed(const std::string& family, const FcPattern* match)
{
    if (!match)
        return false;
    FcChar8* name = nullptr;
    // A matched font can list several family names; any one equal to the request counts as
    // installed.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (sameFamily(reinterpret_cast<const char*>(name), family))
            return true;
    return false;
}

} // namespace

bool isGenericFamily(std::string_view family)
{
    static constexpr std::array<std::string_view, 13> generic{
        "serif", "sans-serif", "monospace", "cursive",       "fantasy",      "system-ui", "emoji",
        "math",  "fangsong",   "ui-serif",  "ui-sans-serif", "ui-monospace", "ui-rounded"};
    // Trimmed and lowered first, so " Sans-Serif" is generic too.
    const std::string name = lowered(trimmed(family));
    return std::find(generic.begin(), generic.end(), name) != generic.end();
}

std::vector<FamilyList> textFontFamilies(std::string_view svg)
{
    Scan scan;
    // Style sheets may come after the text they style; they are read first.
    if (svg.find("<style") != std::string_view::npos ||
        svg.find(":style") != std::string_view::npos) {
        scan.sheetsOnly = true;
        parse(svg, scan);
        scan.rules = styleRules(std::move(scan.sheets));
        scan.sheetsOnly = false;
    }
    parse(svg, scan);
    return std::move(scan.found);
}

BasicResult<> addFontFolder(const std::string& folder)
{
    // Adds the folder to fontconfig's current configuration, which matchFor also uses.
    if (!FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.c_str())))
        return fail("The fonts folder " + folder + " cannot be read.");
    return {};
}

std::vector<std::string> missingFontWarnings(const std::vector<FamilyList>& lists)
{
    std::vector<std::string> warnings;
    std::size_t more = 0;
    for (const FamilyList& list : lists) {
        // A list naming a generic family is not warned about.
        if (list.empty() || std::any_of(list.begin(), list.end(), isGenericFamily))
            continue;
        // fontconfig's match for the earliest family that got one, named as the font drawn
        // instead.
        PatternPtr firstMatch;
        bool found = false;
        for (const std::string& family : list) {
            PatternPtr match = matchFor(family);
            found = installed(family, match.get());
            if (found)
                break;
            if (!firstMatch)
                firstMatch = std::move(match);
        }
        if (found)
            continue;
        // After twenty warnings, later lists are only counted.
        if (warnings.size() == kMostWarnings) {
            ++more;
            continue;
        }
        std::string names;
        for (const std::string& family : list)
            names += (names.empty() ? "" : ", ") + quotedName(family);
        // One family gives "The font family “A” is not installed", several give "None of the font
        // families “A”, “B” is installed".
        std::string sentence = list.size() == 1
                                   ? "The font family " + names + " is not installed"
                                   : "None of the font families " + names + " is installed";
        FcChar8* instead = nullptr;
        // The substitute is named only when some family got a match that reports a family name.
        if (firstMatch &&
            FcPatternGetString(firstMatch.get(), FC_FAMILY, 0, &instead) == FcResultMatch)
            sentence += "; the text is drawn in " +
                        quotedName(reinterpret_cast<const char*>(instead)) + " instead";
        warnings.push_back(sentence + ".");
    }
    // The count of lists past the limit goes in one last line.
    if (more > 0)
        warnings.push_back("… and " + std::to_string(more) + " more font families not installed.");
    return warnings;
}

} // namespace rasterwell::render
