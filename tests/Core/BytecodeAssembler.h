// A small bytecode assembler for tests: programs are written as text, one
// instruction a line, the way listings show them, with labels for branches.
//
//   loop:                 a label (a name followed by ':')
//   push.e 5              push a 16-bit immediate; push.d 1.5, push.i 7, push.l 5000000000,
//                         push.b 1, push.s "text" (string table, see strings), push.7 0
//   push.v self.hp        variables: INSTANCE.NAME, INSTANCE one of self other all noone
//                         global builtin (-6) local (-8 is "localself"), a number
//                         (object index or instance id), or "stack" (popped);
//                         NAME[] pops an array index; NAME may be #ID for a raw id
//   pop.v.i self.hp       store: form .v (value below the reference) or .i (above),
//                         then the stored item's type
//   pop.e.v 4 0           stack exchange: pop.e.TYPE LOWBYTE MOVEBYTE
//   add.i.d               binary operators, conversions and comparisons: first type
//                         (the right operand, the top item), then second type
//   neg.i  not.b  popz.v  ret.v  exit  dup.i [COUNT-1]
//   call.i NAME ARGC      a built-in function by name, or a number (100000 + script,
//                         499999, 500000 + extension), or @NAME: a function the data
//                         file's reference chain resolves when it is loaded
//   b L  bt L  bf L  pushenv L  popenv L  popenv.break
//   break N               0xFF with type byte 0xFF and field N (0 breakpoint, 65535 index check)
//   word 0x12345678       a raw word
//   ; comment
//
// Assemble() gives the words; on a bad line `error` says why and the words are empty.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Code_Bytecode.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"

class BytecodeAssembler {
public:
    // Gives the string-table index of a push.s literal; by default the literals
    // are numbered in order of appearance (see strings).
    std::function<uint32_t(const std::string&)> stringIndex;
    std::vector<std::string> strings;
    std::string error;
    // The instruction words whose operand names a variable or a function by
    // name (for data-file writers that link them into reference chains).
    struct NamedRef {
        bool function;
        std::string name;
        uint32_t word;
    };
    std::vector<NamedRef> refs;

    std::vector<uint32_t> Assemble(const std::string& text) {
        error.clear();
        words_.clear();
        labels_.clear();
        fixups_.clear();
        refs.clear();
        std::istringstream in(text);
        std::string line;
        int lineNumber = 0;
        while (std::getline(in, line)) {
            ++lineNumber;
            if (!Line(line)) {
                error = "line " + std::to_string(lineNumber) + ": " + error + " (" + line + ")";
                return {};
            }
        }
        for (const Fixup& f : fixups_) {
            auto it = labels_.find(f.label);
            if (it == labels_.end()) {
                error = "unknown label " + f.label;
                return {};
            }
            int32_t offset = static_cast<int32_t>(it->second) - static_cast<int32_t>(f.word);
            words_[f.word] |= static_cast<uint32_t>(offset) & 0xFFFFFF;
        }
        return words_;
    }

private:
    struct Fixup {
        size_t word;
        std::string label;
    };
    std::vector<uint32_t> words_;
    std::map<std::string, size_t> labels_;
    std::vector<Fixup> fixups_;

    static uint32_t Word(uint8_t top, uint8_t t1 = 0, uint8_t t2 = 0, uint16_t field = 0) {
        return uint32_t{top} << 24 | uint32_t(t2 & 0xF) << 20 | uint32_t(t1 & 0xF) << 16 | field;
    }

    static bool Type(const std::string& s, uint8_t* out) {
        static const char* letters = "dfilbvs";
        if (s.size() == 1 && std::strchr(letters, s[0])) {
            *out = static_cast<uint8_t>(std::strchr(letters, s[0]) - letters);
            return true;
        }
        if (s == "e") {
            *out = 15;
            return true;
        }
        if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
            *out = static_cast<uint8_t>(std::atoi(s.c_str()) & 0xF);
            return true;
        }
        return false;
    }

    bool Fail(const std::string& why) {
        error = why;
        return false;
    }

    void Push32(uint32_t v) { words_.push_back(v); }
    void Push64(uint64_t v) {
        words_.push_back(static_cast<uint32_t>(v));
        words_.push_back(static_cast<uint32_t>(v >> 32));
    }

    // INSTANCE.NAME[[]] into the reference word and the 16-bit field.
    bool Reference(const std::string& text, uint32_t* ref, uint16_t* field) {
        size_t dot = text.find('.', text[0] == '-' ? 1 : 0);
        if (dot == std::string::npos) return Fail("a variable is INSTANCE.NAME");
        std::string instance = text.substr(0, dot), name = text.substr(dot + 1);
        *ref = 0;
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) name.resize(name.size() - 2);
        else *ref |= VARREF_NO_INDEX;
        int32_t id;
        if (!name.empty() && name[0] == '#') {
            id = std::atoi(name.c_str() + 1);
        } else {
            id = Code_Variable_Find(name.c_str());
            refs.push_back({false, name, static_cast<uint32_t>(words_.size())});
        }
        *ref |= static_cast<uint32_t>(id) & VARREF_ID_MASK;
        static const std::map<std::string, int32_t> names = {
            {"self", -1},  {"other", -2},   {"all", -3},       {"noone", -4},
            {"global", -5}, {"builtin", -6}, {"local", -7},     {"localself", -8}};
        if (instance == "stack") return true;
        int32_t target;
        if (auto it = names.find(instance); it != names.end()) target = it->second;
        else target = std::atoi(instance.c_str());
        *ref |= VARREF_INSTANCE_IN_WORD;
        if (target >= 100000) {
            *ref |= VARREF_INSTANCE_ID;
            target -= 100000;
        }
        *field = static_cast<uint16_t>(static_cast<int16_t>(target));
        return true;
    }

    bool Branch(uint8_t top, const std::string& label, uint8_t typeByte = 0) {
        fixups_.push_back({words_.size(), label});
        words_.push_back(uint32_t{top} << 24 | uint32_t{typeByte} << 16);
        return true;
    }

    bool Line(std::string line) {
        if (size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
        std::istringstream in(line);
        std::string op;
        if (!(in >> op)) return true;
        if (op.back() == ':') {
            labels_[op.substr(0, op.size() - 1)] = words_.size();
            return true;
        }
        std::vector<std::string> parts;
        for (size_t start = 0;;) {
            size_t dot = op.find('.', start);
            parts.push_back(op.substr(start, dot - start));
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        const std::string& name = parts[0];
        uint8_t t1 = 0, t2 = 0;
        bool hasT1 = parts.size() > 1 && parts[1] != "break" && Type(parts[1], &t1);
        if (parts.size() > 1 && parts[1] != "break" && !hasT1) return Fail("unknown type " + parts[1]);
        if (parts.size() > 2 && !Type(parts[2], &t2)) return Fail("unknown type " + parts[2]);
        std::string a, b;
        if (name == "push" && t1 == VM_TYPE_STRING) {
            std::getline(in >> std::ws, a);
        } else {
            in >> a >> b;
        }

        static const std::map<std::string, uint8_t> plain = {
            {"conv", 3}, {"mul", 4},  {"div", 5},  {"rem", 6},  {"mod", 7},  {"add", 8},  {"sub", 9},
            {"and", 10}, {"or", 11},  {"xor", 12}, {"neg", 13}, {"not", 14}, {"shl", 15}, {"shr", 16},
            {"slt", 17}, {"sle", 18}, {"seq", 19}, {"sne", 20}, {"sge", 21}, {"sgt", 22}};
        if (auto it = plain.find(name); it != plain.end()) {
            Push32(Word(it->second, t1, t2));
            return true;
        }
        if (name == "push") {
            switch (t1) {
                case VM_TYPE_DOUBLE: {
                    double d = std::strtod(a.c_str(), nullptr);
                    uint64_t bits;
                    std::memcpy(&bits, &d, 8);
                    Push32(Word(VM_TOP_PUSH, t1));
                    Push64(bits);
                    return true;
                }
                case VM_TYPE_FLOAT: {
                    float f = std::strtof(a.c_str(), nullptr);
                    uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    Push32(Word(VM_TOP_PUSH, t1));
                    Push32(bits);
                    return true;
                }
                case VM_TYPE_LONG:
                    Push32(Word(VM_TOP_PUSH, t1));
                    Push64(static_cast<uint64_t>(std::strtoll(a.c_str(), nullptr, 0)));
                    return true;
                case VM_TYPE_SHORT:
                    Push32(Word(VM_TOP_PUSH, t1, 0, static_cast<uint16_t>(std::strtol(a.c_str(), nullptr, 0))));
                    return true;
                case VM_TYPE_STRING: {
                    uint32_t index;
                    if (a.size() >= 2 && a.front() == '"') {
                        std::string s = a.substr(1, a.rfind('"') - 1);
                        if (stringIndex) {
                            index = stringIndex(s);
                        } else {
                            index = static_cast<uint32_t>(strings.size());
                            for (size_t k = 0; k < strings.size(); ++k)
                                if (strings[k] == s) index = static_cast<uint32_t>(k);
                            if (index == strings.size()) strings.push_back(s);
                        }
                    } else {
                        index = static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 0));
                    }
                    Push32(Word(VM_TOP_PUSH, t1));
                    Push32(index);
                    return true;
                }
                case VM_TYPE_VAR: {
                    uint32_t ref;
                    uint16_t field = 0;
                    if (!Reference(a, &ref, &field)) return false;
                    Push32(Word(VM_TOP_PUSH, t1, 0, field));
                    Push32(ref);
                    return true;
                }
                default:
                    Push32(Word(VM_TOP_PUSH, t1));
                    Push32(static_cast<uint32_t>(std::strtol(a.c_str(), nullptr, 0)));
                    return true;
            }
        }
        if (name == "pop") {
            if (t1 == VM_TYPE_SHORT) {
                uint16_t field = static_cast<uint16_t>((std::atoi(a.c_str()) & 0xFF) | (std::atoi(b.c_str()) & 0xFF) << 8);
                Push32(Word(VM_TOP_POP, t1, t2, field));
                return true;
            }
            uint32_t ref;
            uint16_t field = 0;
            if (!Reference(a, &ref, &field)) return false;
            Push32(Word(VM_TOP_POP, t1, t2, field));
            Push32(ref);
            return true;
        }
        if (name == "dup") {
            Push32(Word(VM_TOP_DUP, t1, 0, static_cast<uint16_t>(std::atoi(a.c_str()))));
            return true;
        }
        if (name == "call") {
            int32_t id;
            char* end = nullptr;
            long n = std::strtol(a.c_str(), &end, 0);
            if (end && *end == 0 && !a.empty()) id = static_cast<int32_t>(n);
            else if (a[0] == '@') {
                // Named for a reference chain only; the loader fills in the id.
                id = 0;
                refs.push_back({true, a.substr(1), static_cast<uint32_t>(words_.size())});
            } else if (!Code_Function_Find(a.c_str(), &id)) return Fail("unknown function " + a);
            else refs.push_back({true, a, static_cast<uint32_t>(words_.size())});
            Push32(Word(VM_TOP_CALL, hasT1 ? t1 : static_cast<uint8_t>(VM_TYPE_INT), 0, static_cast<uint16_t>(std::atoi(b.c_str()))));
            Push32(static_cast<uint32_t>(id));
            return true;
        }
        if (name == "b") return Branch(VM_TOP_B, a);
        if (name == "bt") return Branch(VM_TOP_BT, a);
        if (name == "bf") return Branch(VM_TOP_BF, a);
        if (name == "pushenv") return Branch(VM_TOP_PUSHENV, a);
        if (name == "popenv") {
            if (parts.size() > 1 && parts[1] == "break") {
                Push32(Word(VM_TOP_POPENV, 0, 15));
                return true;
            }
            return Branch(VM_TOP_POPENV, a);
        }
        if (name == "ret") {
            Push32(Word(VM_TOP_RET, t1));
            return true;
        }
        if (name == "exit") {
            Push32(Word(VM_TOP_EXIT));
            return true;
        }
        if (name == "popz") {
            Push32(Word(VM_TOP_POPZ, t1));
            return true;
        }
        if (name == "break") {
            Push32(0xFFFF0000u | (static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 0)) & 0xFFFF));
            return true;
        }
        if (name == "word") {
            Push32(static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 0)));
            return true;
        }
        return Fail("unknown instruction " + name);
    }
};
