// Precompiled header of the test programs: the shared one plus the test frameworks and the
// Qt headers most tests include.
#pragma once
#ifdef __cplusplus
#include "platform/pch/pch.h"
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <thread>
#endif
