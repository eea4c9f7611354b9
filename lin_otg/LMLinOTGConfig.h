#pragma once
// CLM_LinOTG_Config: the per-DOF velocity and acceleration limits of the
// Cartesian module, read from the compound's XML configuration file
// ("/CompoundConfig/LinOTGConfig/..."). CART_DOF Cartesian DOFs (named x, y,
// z, a, b, c) come first, then EXAX_DOF additional ones (addDOF1, ...).
class IXmlXPathParser;
class ILogger;

class CLM_LinOTG_Config {
public:
    static constexpr int kDofNameSize = 6;
    static constexpr int kCartDofNames = 6;
    static const char DEFAULT_CART_DOF_NAMES[kCartDofNames][kDofNameSize];

    CLM_LinOTG_Config();
    ~CLM_LinOTG_Config();
    CLM_LinOTG_Config(const CLM_LinOTG_Config&) = delete;
    CLM_LinOTG_Config& operator=(const CLM_LinOTG_Config&) = delete;

    // Fills the configuration from the file behind parser. Every call starts
    // afresh: earlier arrays are freed and the counts reset first. A null
    // parser, an unreadable file or invalid counts leave it invalid.
    void readConfig(IXmlXPathParser* parser, ILogger& log);
    // A new array of CART_DOF + EXAX_DOF values of one parameter element
    // ("MaxVelocity" or "MaxAcceleration"); 0.0 where a value is missing.
    double* readCartDOFParams(IXmlXPathParser* parser, ILogger& log, const char* parameter);

    // Number of values per parameter (0 while invalid).
    int valueCount() const { return valid ? CART_DOF + EXAX_DOF : 0; }

    int CART_DOF;
    int EXAX_DOF;
    double* MaxVelocity;
    double* MaxAcceleration;
    bool valid;

private:
    void release();
};
