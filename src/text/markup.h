#pragma once
// The inline markup of formatted texts ("<kmxFONT ...>", "<kmxPARAGRAPH ...>", "<kmxOLE_OBJECT",
// "<kmxMETA_CIRCLE", "<kmxMETA_SQUARE") and its conversion to and from FormattedText. Texts are
// stored as markup in the scene file; every view converts through the model.
//
//   FormattedText text = parseMarkup(markup);   // reports markup errors, goes on where it can
//   std::string again = getMarkup(text);        // getMarkup(parseMarkup(getMarkup(t))) == getMarkup(t)
#include <string>
#include <string_view>
#include <vector>

#include "text/font_formats.h"
#include "text/formatted_text.h"

namespace kinemo {

// The markup of a text: font tags hold the differences from "standart" (or mode "secure"),
// paragraph tags the differences from a left-aligned paragraph without bullet; paragraph ends
// are CR LF.
std::string getMarkup(const FormattedText& text, const FontFormats& formats = fontFormats());

// Reads markup into a text. Object tags are read first, then paragraph tags, then font tags, each
// kind with its own stack; CR LF, CR and LF each end a paragraph. Errors are reported (level 1)
// and reading goes on: an opening tag without ">" stays as text, a closing tag without opening
// tag is dropped, unclosed tags stay as text. At most 9999 tags of each kind are read.
FormattedText parseMarkup(std::string_view markup, const FontFormats& formats = fontFormats());

// The character format of one "<kmxFONT" tag (the text up to its ">"), with mask bits telling
// which fields the tag sets. Without "<kmxFONT" it is "standart".
CharFormat fontFromTag(std::string_view tag, const FontFormats& formats = fontFormats());
// The font tag of a format, "" for "standart".
std::string fontTag(const CharFormat& format, const FontFormats& formats = fontFormats());

// The markup with every "<" up to its ">" removed. A "<" without ">" is reported as "Corrupt
// XML-tag detected" (level 1) and the rest stays.
std::string plainText(std::string_view markup);

// The same without reporting: a "<" without ">" stays a letter. For names asked for often.
std::string plainLetters(std::string_view markup);

// The contents of the font elements of mode "secure", in order.
std::vector<std::string> secureSegments(std::string_view markup);

}  // namespace kinemo
