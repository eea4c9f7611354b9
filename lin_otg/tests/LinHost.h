// Test helper: a Cartesian module instance in the simulated host, on a device
// whose kinematics the test chooses (by default the pose kinematics), with a
// configuration of seven DOFs.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "FakeParser.h"
#include "LKDeviceHost.h"
#include "LMLinOTG.h"
#include "LMLinOTGData.h"
#include "PoseKinematics.h"
#include "SimHost.h"

namespace lintest {

struct LinHost {
    explicit LinHost(int axes = 7, const char* name = "lin1")
        : instance(name), kinematics(new PoseKinematics(axes)) {
        descriptor = &LACO_COMPOUNDCLASSNAME;
        fillSevenDofs(parser);
        Logging::GetHostLogger(name).setLevel(7);
        Logging::GetHostLogger(name).clear();
        Logging::GetHostLogger(OS_LOGGER).clear();
        useKinematics(kinematics.get());
        host.initParams().addString("deviceName", "robot");
        host.setConfigParser(&parser);
    }
    ~LinHost() { CLKDeviceHost::reset(); }

    // The device "robot" with this kinematics (null: no kinematics).
    void useKinematics(IRobotKinematics* k) {
        SLKDeviceMachineData d;
        d.axisCount = k ? k->getNumberOfAxes() : 0;
        CLKDeviceHost::defineDevice("robot", d, k);
    }

    CMessage& params() { return host.initParams(); }
    bool init() {
        if (!host.createCompound(LAMO_LINOTG_CLASSNAME, instance.c_str())) return false;
        return host.initialise();
    }
    // Set-up, joints at q, tuning, one pre-active cycle and the activation.
    bool start(const std::vector<double>& q) {
        if (!init()) return false;
        host.setJoints(q.data());
        return host.startUp(1);
    }
    // The same with the target channel connected to frame (12 doubles).
    bool startOnChannel(double* frame, const std::vector<double>& q) {
        if (!init() || !host.connect("cartPoseFrmTgt", frame)) return false;
        host.setJoints(q.data());
        return host.startUp(1);
    }
    // A "SetParameter" request with a target frame and its identifier.
    void requestTarget(const std::vector<double>& frame, int targetId, CMessage& reply) {
        CMessage request;
        request.addString("SetParameter");
        request.addDoubleArray("cartPoseFrmTgt", frame.data(), 12);
        request.addInt("TargetId", targetId);
        host.request(request, reply);
    }
    CLM_LinOTG_Data* data() { return host.dataAs<CLM_LinOTG_Data>(); }
    CLogger& log() { return Logging::GetHostLogger(instance.c_str()); }
    static CLogger& osLog() { return Logging::GetHostLogger(OS_LOGGER); }
    std::vector<double> joints() {
        const double* q = host.jointStorage("axisQCmd");
        return std::vector<double>(q, q + host.jointCount());
    }

    CLVTDrvFactory* descriptor;
    std::string instance;
    std::unique_ptr<PoseKinematics> kinematics;
    FakeParser parser;
    sim::CSimHost host;
};

// A frame as 12 doubles from X, Y, Z and A, B, C in radians.
inline std::vector<double> frame(double x, double y, double z, double a, double b, double c) {
    const double q[6] = {x, y, z, a, b, c};
    std::vector<double> f(12);
    PoseKinematics::poseFrame(q).toDoubleArray(f.data());
    return f;
}

inline std::vector<double> vec(const double* p, int n) { return std::vector<double>(p, p + n); }

}  // namespace lintest
