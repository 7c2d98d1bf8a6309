// Boilerplate that names nothing: licence wording, generic headings, form and column labels,
// template instructions; and the clue passing over it in titles, recognised lines and text.
#include "describe/text/boilerplate.h"

#include <gtest/gtest.h>

#include "describe/local.h"

using namespace Engine;

namespace {

enum Kind { none, heading, labels, notice };

Info textInfo(std::string path, std::string ocr, std::string text = "") {
    Info i;
    i.path = std::move(path);
    i.ocr = std::move(ocr);
    i.text = std::move(text);
    return i;
}

}  // namespace

TEST(Boilerplate, KindsOfLine) {
    const std::pair<const char*, Kind> cases[] = {
        // Generic headings, whatever their case, punctuation and numbering.
        {"Table of Contents", heading},
        {"TABLE OF CONTENTS", heading},
        {"Contents", heading},
        {"1. Introduction", heading},
        {"3.2 Summary", heading},
        {"Abstract", heading},
        {"Chapter 1", heading},
        {"CHAPTER IV", heading},
        {"Appendix B", heading},
        {"Page 1 of 3", heading},
        {"List of Figures", heading},
        {"Terms and Conditions for Use, Reproduction, and Distribution", heading},
        // A word processor's status bar.
        {"Default Page Style", heading},
        {"125 words, 767 characters", heading},
        // Labels of forms' fields and tables' columns.
        {"Name Date modified Type Size", labels},
        {"Date of birth:", labels},
        {"Name:", labels},
        {"Signature Date", labels},
        {"E-mail Phone Address", labels},
        {"Name of your employer", labels},
        // Licence, copyright and notice wording.
        {"This program is free software", notice},
        {"All rights reserved.", notice},
        {"distributed under the terms of the GNU GPL", notice},
        {"Permission is hereby granted, free of charge", notice},
        {"Licensed under the Apache License, Version 2.0", notice},
        {"Copyright (C) 1991-2022 Free Software Foundation", notice},
        {"the copyright owner that is granting the License.", notice},
        {"this list of conditions and the following disclaimer", notice},
        {"4. You may not copy, modify, sublicense, or distribute the Program", notice},
        {"covered work is covered by this License only if the output", notice},
        {"© 2024 Acme Garden Supplies", notice},
        {"This page intentionally left blank", notice},
        // Template instructions and filler text.
        {"Click here to enter text.", notice},
        {"Click or tap here to enter text", notice},
        {"Type your text here", notice},
        {"Lorem ipsum dolor sit amet", notice},
        {"[Type the document title]", notice},
        {"Your Title Here", notice},
        {"Presentation Title and Subtitle", notice},
        // Real titles holding such words stay.
        {"Contents of the attic inventory", none},
        {"Introduction to Algorithms", none},
        {"Chapter 1. GNU/Linux tutorials", none},
        {"Part A Garden layout", none},
        {"GNU GENERAL PUBLIC LICENSE", none},
        {"Apache License", none},
        {"Terms and Conditions of Sale for Acme Garden Supplies", none},
        {"Date Night Ideas for the Summer", none},
        {"Customer Service Handbook", none},
        {"The free software movement and its history", none},
        {"Software License Agreement", none},
        {"Patent and Copyright Licensing Guide", none},
        {"Terms and Conditions of the Software License", none},
        {"Copyright law for photographers", none},
        {"Quarterly budget review summary", none},
        {"Summary of the garden club meeting", none},
        {"Abstract painting for beginners", none},
    };
    for (const auto& [line, kind] : cases) {
        EXPECT_EQ(genericHeading(line), kind == heading) << line;
        EXPECT_EQ(fieldLabels(line), kind == labels) << line;
        EXPECT_EQ(noticeWording(line), kind == notice) << line;
        EXPECT_EQ(boilerplate(line), kind != none) << line;
        EXPECT_EQ(namesNothing(line), kind != none) << line;
    }
}

TEST(Boilerplate, CluePassesOverItInEveryPlace) {
    // Recognised lines: a table of contents' heading, a form's labels and a licence's opening
    // lose to the line that names the page.
    EXPECT_EQ(clue(textInfo("/d/a.png",
                            "Table of Contents | Date of Birth | This program is free software | "
                            "Quarterly budget review summary")),
              "Quarterly budget review summary");
    EXPECT_EQ(clue(textInfo("/d/a.png", "Name Date modified Type Size | Click here to enter text")), std::nullopt);

    // A title or heading that is only a generic heading gives way to the next source.
    Info titled = textInfo("/d/a.pdf", "Quarterly budget review summary");
    titled.title = "Terms and Conditions";
    titled.heading = "Table of Contents";
    EXPECT_EQ(clue(titled), "Quarterly budget review summary");
}

TEST(Boilerplate, DocumentPhrasesSkipIt) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        // A licence's sentences name nothing; its title does.
        {"This program is free software: you can redistribute it and/or modify it under the terms of the GNU "
         "General Public License as published by the Free Software Foundation",
         std::nullopt},
        {"Redistribution and use in source and binary forms, with or without modification, are permitted",
         std::nullopt},
        // A table of contents after the title page: its entries are no title.
        {"Garden notes Contents 1 Introduction 1 2 Important rules for using this package 1 3 Usage 2", std::nullopt},
        {"Garden club handbook Table of Contents Planting the spring vegetables in raised beds", std::nullopt},
        // A heading that opens the text is dropped from the phrase, not the sentence after it.
        {"Abstract Garden club members planted apple trees.", "Garden club members planted apple trees"},
        {"1 Introduction The garden club planted apple trees.", "The garden club planted apple trees"},
        // Words of a heading inside a title stay.
        {"Contents of the attic inventory list", "Contents of the attic inventory list"},
        {"Introduction To Organic Vegetable Gardening", "Introduction To Organic Vegetable Gardening"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(clue(textInfo("/d/download.txt", "", text)), expected) << text;
}
