#pragma once
// Text that every document or screen of a sort carries whatever it is about: licence and
// copyright wording, generic headings and section labels, a table's column labels, a form's
// field labels and a template's instructions. A user keeps none of it as a name.
//
// Lines are compared by their words (letters and digits, lower-cased, every number read as
// the same word "#"), so punctuation, letter case and spacing do not matter, and whole words only:
// "Contents" is a heading, "Contents of the attic inventory" is not.
#include <string>
#include <string_view>

namespace Engine {

// Whether `line` as a whole is a generic heading or section label ("Table of Contents",
// "1. Introduction", "Chapter 3", "Page 1 of 3", "Abstract"), with its numbering.
bool genericHeading(std::string_view line);

// Whether every word of `line` is the label of a form's field or a table's column, joined at
// most by small words ("Date of birth:", "Name Date modified Type Size", "Signature").
bool fieldLabels(std::string_view line);

// Whether `line` holds the wording of a licence, copyright or trademark notice ("This program
// is free software", "All rights reserved", "Licensed under the Apache License") or of a
// template's instructions ("Click here to enter text", "Type your text here", "Lorem ipsum").
bool noticeWording(std::string_view line);

// Any of the three: the line names nothing of its own.
bool boilerplate(std::string_view line);

// Where in `text` the first notice or template wording begins (as noticeWording finds it),
// or a table of contents ("Table of Contents", "Contents 1 Introduction ..."); npos for none.
// What follows it in the same sentence says nothing of the subject.
std::size_t noticeStart(std::string_view text);

// `text` without a generic heading that opens it and runs straight into a sentence or a title
// ("Abstract This document describes ...", "1 Introduction The package provides ...").
std::string withoutLeadingHeading(std::string_view text);

}  // namespace Engine
