// The settings the generation reads.
#pragma once

#include <string>

namespace qv {

// The twelve settings, each read as a text at the moment it is needed. The
// main window answers from its inputs; the command line from its options.
class GenSettings {
public:
    virtual ~GenSettings() = default;
    virtual std::string url() const = 0;
    virtual std::string start1() const = 0;
    virtual std::string end1() const = 0;
    virtual std::string step1() const = 0;
    virtual std::string digits1() const = 0;
    virtual std::string symbol1() const = 0;
    virtual bool secondOn() const = 0;
    virtual std::string start2() const = 0;
    virtual std::string end2() const = 0;
    virtual std::string step2() const = 0;
    virtual std::string digits2() const = 0;
    virtual std::string symbol2() const = 0;
};

// Settings held as plain values, with the main window's defaults.
struct SettingsValues : GenSettings {
    // The link the main window starts with.
    static constexpr const char* kDefaultUrl = "http://www.example.com/page@/image#.jpg";

    std::string url_ = kDefaultUrl;
    std::string start1_ = "1", end1_ = "20", step1_ = "1", digits1_ = "1", symbol1_ = "@";
    bool second_on_ = false;
    std::string start2_ = "1", end2_ = "20", step2_ = "1", digits2_ = "1", symbol2_ = "#";

    std::string url() const override { return url_; }
    std::string start1() const override { return start1_; }
    std::string end1() const override { return end1_; }
    std::string step1() const override { return step1_; }
    std::string digits1() const override { return digits1_; }
    std::string symbol1() const override { return symbol1_; }
    bool secondOn() const override { return second_on_; }
    std::string start2() const override { return start2_; }
    std::string end2() const override { return end2_; }
    std::string step2() const override { return step2_; }
    std::string digits2() const override { return digits2_; }
    std::string symbol2() const override { return symbol2_; }
};

}  // namespace qv
