// The fixture of the component library's shared tests: a form of the test's own on an
// application object that is up, and controls placed on it.
#pragma once

#include <gtest/gtest.h>

#include "Forms.hpp"
#include "Requirement.h"
#include "VclProbe.h"

class VclTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(vclprobe::PrepareApplication());
        form = new TForm(nullptr);
    }
    void TearDown() override { delete form; }

    // A control of the form's, placed on `parent` (the form unless given).
    template <class T>
    T* Place(TWinControl* parent = nullptr) {
        auto* control = new T(form);
        control->SetParent(parent != nullptr ? parent : form);
        return control;
    }

    TForm* form = nullptr;
};
