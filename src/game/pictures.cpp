#include "game/pictures.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace game {

namespace {

namespace fs = std::filesystem;

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A name the listing of a plain folder looks at: PICTURE, or PICTURE. and
// anything after it, in any case.
bool namedPicture(const std::string& name) {
    const std::string up = upper(name);
    return up == "PICTURE" || up.rfind("PICTURE.", 0) == 0;
}

// Of two names, the one listed first: the shorter, then by the name in
// capitals, then by its bytes.
bool listedBefore(const std::string& a, const std::string& b) {
    return std::make_tuple(a.size(), upper(a), a) < std::make_tuple(b.size(), upper(b), b);
}

}  // namespace

std::optional<int> pictureNumber(const std::string& name) {
    constexpr std::size_t prefix = 8;  // "PICTURE."
    if (name.size() <= prefix || name.size() > prefix + 3 || upper(name.substr(0, prefix)) != "PICTURE.")
        return std::nullopt;
    int number = 0;
    for (char c : name.substr(prefix)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<int> pictureNumberFromName(const std::string& path) {
    return pictureNumber(fs::path(path).filename().string());
}

std::string pictureFileName(int number) { return "PICTURE." + std::to_string(number); }

bool holdsGame(const std::string& folder) { return isGameFolder(folder) || hasJournal(folder); }

FolderPictures listPictures(const std::string& folder) {
    FolderPictures listed;
    if (holdsGame(folder)) {
        Game opened;
        if (!openGame(folder, opened, &listed.error)) return listed;
        for (int n : pictureNumbers(opened)) listed.pictures.push_back({n, pictureFileName(n)});
        listed.game = std::move(opened);
        return listed;
    }
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        if (!namedPicture(name) || !it->is_regular_file(statError)) continue;
        if (const auto number = pictureNumber(name))
            listed.pictures.push_back({*number, name});
        else
            listed.others.push_back(name);
    }
    if (ec) {
        listed.error = "cannot read the folder " + folder + ": " + ec.message();
        listed.pictures.clear();
        listed.others.clear();
        return listed;
    }
    std::sort(listed.pictures.begin(), listed.pictures.end(), [](const PictureFile& a, const PictureFile& b) {
        return a.number != b.number ? a.number < b.number : listedBefore(a.name, b.name);
    });
    // Through a lambda, so that the sort calls listedBefore directly rather than
    // through a pointer.
    std::sort(listed.others.begin(), listed.others.end(),
              [](const std::string& a, const std::string& b) { return listedBefore(a, b); });
    return listed;
}

}  // namespace game
