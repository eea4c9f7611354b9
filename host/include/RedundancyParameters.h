#pragma once
// Redundancy parameters handed to every call of the robot kinematics, which
// reads and writes them: none for a 6-axis arm (StatusTurnRedundancyParameters),
// the redundancy angle E1 (the third joint) for a 7-axis arm
// (TaviRedundancyParametersE1). Header code: compiled into the modules.

class IRedundancyParameters {
public:
    virtual ~IRedundancyParameters() {}
    // Takes the redundancy from the joint values of an arm with nAxes axes.
    virtual bool calculateRedundancyParameters(int nAxes, const double* jointValues) = 0;
    virtual const char* getName() const = 0;
    virtual int getRedundancyCount() const = 0;
    virtual double getRedundancyData(int index) const = 0;
    virtual void setRedundancyData(int index, double value) = 0;
    virtual const char* getRedundancyName(int index) const = 0;
};

class StatusTurnRedundancyParameters : public IRedundancyParameters {
public:
    // What getRedundancyData yields for an index that holds no value (a quiet
    // NaN: it cannot pass unnoticed as an angle). Defined by the host library.
    static const double INVALID_REDUNDANCY_VALUE;

    StatusTurnRedundancyParameters() : m_status(-1), m_turn(-1) {}
    ~StatusTurnRedundancyParameters() override {}

    bool calculateRedundancyParameters(int /*nAxes*/, const double* /*jointValues*/) override { return true; }
    const char* getName() const override { return "StatusTurnRedundancyParameters"; }
    int getRedundancyCount() const override { return 0; }
    double getRedundancyData(int /*index*/) const override { return INVALID_REDUNDANCY_VALUE; }
    void setRedundancyData(int /*index*/, double /*value*/) override {}
    const char* getRedundancyName(int /*index*/) const override { return "IndexOutOfBounds"; }

protected:
    int m_status;
    int m_turn;
};

class TaviRedundancyParametersE1 : public StatusTurnRedundancyParameters {
public:
    TaviRedundancyParametersE1() : m_E1(0.0) {}
    ~TaviRedundancyParametersE1() override {}

    // E1 := the third joint angle of a 7-axis arm; other arms: false, E1 kept.
    bool calculateRedundancyParameters(int nAxes, const double* jointValues) override {
        if (nAxes != 7 || jointValues == nullptr) return false;
        m_E1 = jointValues[2];
        return true;
    }
    const char* getName() const override { return "TaviRedundancyParametersE1"; }
    int getRedundancyCount() const override { return 1; }
    double getRedundancyData(int index) const override {
        return index == 0 ? m_E1 : INVALID_REDUNDANCY_VALUE;
    }
    void setRedundancyData(int index, double value) override {
        if (index == 0) m_E1 = value;
    }
    const char* getRedundancyName(int index) const override { return index == 0 ? "E1" : "IndexOutOfBounds"; }

protected:
    double m_E1;
};
