// What is still English in a message that was put in Japanese: the first
// run of three or more English words, once the parts that are never
// translated are taken out (file names, option spellings, the system's or
// a library's own text: `passing`). A word is English when it is letters
// only (with an apostrophe or punctuation at its ends); names in capitals
// (INPUT, PNG, EXIF), numbers, options (-o, --quality), the format words
// png, jpeg and bmp (option values), the tools' names and the usage's
// "[options]" are not.
#pragma once

#include <cctype>
#include <string>
#include <vector>

inline std::string EnglishLeft(std::string line, const std::vector<std::string>& passing) {
    for (const std::string& part : passing) {
        if (part.empty()) continue;
        for (size_t at = line.find(part); at != std::string::npos; at = line.find(part, at)) {
            line.replace(at, part.size(), " | ");
        }
    }
    const auto english = [](std::string word) {
        if (!word.empty() && word[0] == '-') return false;  // an option
        while (!word.empty() && std::ispunct(static_cast<unsigned char>(word.back()))) word.pop_back();
        while (!word.empty() && std::ispunct(static_cast<unsigned char>(word.front()))) word.erase(0, 1);
        for (const char* name : {"png", "jpeg", "bmp", "lmfocus", "filterhost", "options"}) {
            if (word == name) return false;
        }
        if (word.empty()) return false;
        bool lower = false;
        for (char c : word) {
            if (!std::isalpha(static_cast<unsigned char>(c)) && c != '\'') return false;
            lower = lower || std::islower(static_cast<unsigned char>(c));
        }
        return lower;
    };
    std::vector<std::string> run;
    std::string word;
    const auto end = [&]() {
        if (english(word)) {
            run.push_back(word);
        } else if (!word.empty()) {
            run.clear();
        }
        word.clear();
        return run.size() >= 3;
    };
    for (char c : line + " ") {
        // A separator between sentences ends a run, as a word does.
        if (c == ' ') {
            if (end()) break;
        } else if (c == ':' || c == ';' || c == '(' || c == ')' || c == '|') {
            if (end()) break;
            run.clear();
        } else {
            word += c;
        }
    }
    if (run.size() < 3) return "";
    std::string said;
    for (const std::string& w : run) said += (said.empty() ? "" : " ") + w;
    return said;
}
