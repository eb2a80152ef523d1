/*
 * Makes the texts for titles and error boxes from a program path or a captured exception. An
 * exception_ptr cannot be looked into directly, so the error functions rethrow it and read it in
 * the handler. StartupErrorText combines the class name, the object's address and the message.
 */
#include "ErrorText.h"

#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include "Backend.h"
#include "SysUtils.hpp"

// "/opt/MyTool.x.bin" gives "MyTool", then "Mytool". Without a '/', npos + 1 wraps to 0 and the
// whole path is the name.
String DefaultTitle(const String& programPath) {
    String name = programPath.substr(programPath.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    if (name.empty())
        return name;
    // The first character (however many bytes it takes) stays; the rest goes to lower case.
    std::size_t firstLength = 1;
    // UTF-8 continuation bytes have the form 10xxxxxx; skipping them keeps a multi-byte first
    // letter in one piece.
    while (firstLength < name.size() &&
           (static_cast<unsigned char>(name[firstLength]) & 0xC0) == 0x80)
        ++firstLength;
    return name.substr(0, firstLength) + LowerCaseText(name.substr(firstLength));
}

String WithFullStop(const String& message) {
    // The cast makes bytes from 0x80 up sort after '.', also where char is signed. So "Done" and
    // "Why?" get a stop, "Stop!" does not.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

String ErrorMessage(std::exception_ptr error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return {};
    }
}

namespace {

String Demangled(const char* mangled) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? String(name.get()) : String(mangled);
}

} // namespace

String ErrorClassName(std::exception_ptr error) {
    if (!error)
        return "Exception";
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // The type of whatever was thrown, standard exception or not.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type != nullptr ? Demangled(type->name()) : String("Exception");
    }
}

String StartupErrorText(std::exception_ptr error, const String& moduleName) {
    // Stays 0 for a null error or one not derived from std::exception, and is then printed as
    // 00000000.
    std::uintptr_t address = 0;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& thrown) {
            address = reinterpret_cast<std::uintptr_t>(&thrown);
        } catch (...) {
        }
    }
    return Format("Exception %s in module %s at %08X.\n", ErrorClassName(error).c_str(),
                  moduleName.c_str(), static_cast<unsigned>(address & 0xFFFFFFFFu)) +
           WithFullStop(ErrorMessage(error));
}
