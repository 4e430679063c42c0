/*
 * Draws lit primitive shapes into an offscreen framebuffer with OpenGL 3.3 core and hands the
 * picture back as a QImage. create sets up context, surface, shader program and the unit meshes
 * once; render then calls prepare for framebuffers of the right size, packs one record per item
 * grouped by mesh, draws each group with one instanced call, waits on a fence and reads the pixels
 * back. Camera, light, environment tables and sample count are members that render reads at each
 * call. fingerprint hashes the renderer name, shaders, camera, light and environment without
 * drawing.
 */
#include "Platform/gl/Renderer3D.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <time.h>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif

namespace platform {

namespace {

// Per instance: model matrix (16), normal matrix (9), material (4).
constexpr int instanceFloats = 29;

// Locations 0 and 1 advance per vertex, 2 to 9 per instance; the numbers and sizes must match the
// attribute set-up in create and again in render. The normal matrix comes ready-made with the
// instance, because the model matrix would tilt normals off the surface under uneven scaling.
const char* const builtInVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec3 iN0;
layout(location = 7) in vec3 iN1;
layout(location = 8) in vec3 iN2;
layout(location = 9) in vec4 iMat;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
flat out vec4 vMat;
void main() {
    vec4 world = mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(iN0, iN1, iN2) * aNormal;
    vMat = iMat;
    gl_Position = uViewProj * world;
}
)";

// Lambert diffuse and GGX specular for the directional light; the environment gives a
// cosine-weighted ambient term and a roughness-blurred reflection, both looked up by height.
const char* const builtInFragmentShader = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
flat in vec4 vMat;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uEnvRadiance[16];
uniform vec3 uEnvIrradiance[16];
uniform float uEnvOn;
out vec4 fragColor;
const float PI = 3.14159265;

vec3 radianceAt(float y) {
    float t = clamp((1.0 - y) * 0.5, 0.0, 1.0) * 15.0;
    int i = int(min(floor(t), 14.0));
    return mix(uEnvRadiance[i], uEnvRadiance[i + 1], t - float(i));
}
vec3 irradianceAt(float y) {
    float t = clamp((1.0 - y) * 0.5, 0.0, 1.0) * 15.0;
    int i = int(min(floor(t), 14.0));
    return mix(uEnvIrradiance[i], uEnvIrradiance[i + 1], t - float(i));
}

void main() {
    vec3 N = normalize(vNormal);
    vec3 V = normalize(uCamPos - vWorld);
    if (dot(N, V) < 0.0) N = -N;
    vec3 L = uLightDir;
    vec3 H = normalize(L + V);
    vec3 albedo = vMat.rgb;
    float rough = clamp(vMat.a, 0.05, 1.0);
    float a = rough * rough;
    float a2 = a * a;
    float NdotL = max(dot(N, L), 0.0);
    float NdotV = max(dot(N, V), 1e-4);
    float NdotH = max(dot(N, H), 0.0);
    float VdotH = max(dot(V, H), 0.0);
    float d = NdotH * NdotH * (a2 - 1.0) + 1.0;
    float D = a2 / (PI * d * d);
    float k = (rough + 1.0) * (rough + 1.0) / 8.0;
    float G = (NdotV / (NdotV * (1.0 - k) + k)) * (NdotL / (NdotL * (1.0 - k) + k));
    float x = 1.0 - VdotH;
    float x2 = x * x;
    float F = 0.04 + 0.96 * x2 * x2 * x;
    vec3 spec = vec3(D * G * F / max(4.0 * NdotL * NdotV, 1e-4));
    vec3 color = (albedo * (1.0 - F) / PI + spec) * uLightColor * NdotL;
    vec3 R = reflect(-V, N);
    float y = 1.0 - NdotV;
    float y2 = y * y;
    float Fa = 0.04 + (max(1.0 - rough, 0.04) - 0.04) * y2 * y2 * y;
    vec3 envSpec = mix(radianceAt(R.y), irradianceAt(R.y), rough);
    color += uEnvOn * (albedo * irradianceAt(N.y) * (1.0 - Fa) + envSpec * Fa);
    // Gentle shoulder so bright highlights do not clip hard, then sRGB encoding.
    color = color / (1.0 + 0.18 * color);
    color = clamp(color * 1.1, 0.0, 1.0);
    // sRGB encoding by a close polynomial in square roots (pow is slow on software rasterisers).
    vec3 s1 = sqrt(color);
    vec3 s2 = sqrt(s1);
    vec3 s3 = sqrt(s2);
    fragColor = vec4(clamp(0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * color, 0.0, 1.0), 1.0);
}
)";

QByteArray& overrideVertex() {
    static QByteArray s;
    return s;
}
QByteArray& overrideFragment() {
    static QByteArray s;
    return s;
}

QSurfaceFormat requestedFormat() {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setDepthBufferSize(24);
    return format;
}

// Undoes the sRGB encoding so that colours can be averaged and scaled as light: 0.5 becomes about
// 0.214, while values up to 0.04045 lie on the straight part.
float srgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

} // namespace

// Holds what lives in the OpenGL context. Member order matters: members are destroyed last to
// first, so the program goes while surface and context still exist.
struct Renderer3D::Gl {
    QOpenGLContext context;
    Surface surface;
    QOpenGLExtraFunctions* f = nullptr;
    QOpenGLShaderProgram program;
    std::unique_ptr<QOpenGLFramebufferObject> target;   // multisampled when samples > 0
    std::unique_ptr<QOpenGLFramebufferObject> resolved; // single-sampled copy for reading
    int targetSamples = 0;
    // The unit shapes, plus a coarse sphere for small spheres (eyes, nose, paws, tail).
    static constexpr int meshCount = meshShapeCount + 1;
    static constexpr int smallSphere = meshShapeCount;
    GLuint vao[meshCount] = {};
    GLuint vertexBuffer[meshCount] = {};
    GLuint indexBuffer[meshCount] = {};
    GLsizei indexCount[meshCount] = {};
    GLuint instanceBuffer = 0;
    GLsizeiptr instanceCapacity = 0;
    int locViewProj = -1, locCamPos = -1, locLightDir = -1, locLightColor = -1, locEnvRad = -1,
        locEnvIrr = -1, locEnvOn = -1;

    // Also runs for a renderer that create gave up half-way, hence the tests: the surface may
    // still be null, the context not created, f not set. The framebuffers are reset by hand
    // because deleting their OpenGL objects needs the current context.
    ~Gl() {
        if (!context.isValid() || !surface || !context.makeCurrent(surface.get())) return;
        target.reset();
        resolved.reset();
        if (f) {
            f->glDeleteVertexArrays(meshCount, vao);
            f->glDeleteBuffers(meshCount, vertexBuffer);
            f->glDeleteBuffers(meshCount, indexBuffer);
            if (instanceBuffer) f->glDeleteBuffers(1, &instanceBuffer);
        }
        // The program is deleted next, while the context is still current; the context ends
        // being current when it is destroyed.
    }
};

Renderer3D::Renderer3D() : gl_(std::make_unique<Gl>()) {}
Renderer3D::~Renderer3D() = default;

// Affects renderers created afterwards; a program that is already linked stays as it is. Passing
// empty arrays brings the built-in shaders back.
void Renderer3D::setShaderSourceOverrideForTesting(const QByteArray& vertex, const QByteArray& fragment) {
    overrideVertex() = vertex;
    overrideFragment() = fragment;
}

bool isSoftwareRasteriser(const QString& rendererName) {
    const QString name = rendererName.toLower();
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe")) ||
           name.contains(QLatin1String("swrast"));
}

namespace {

double processorSecondsOfThisProcess() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

// Half the cores, rounded up, and at least one: 8 gives 4, 5 gives 3, 0 gives 1.
int softwareRasteriserThreads(int cores) {
    return std::max(1, (cores + 1) / 2);
}

// Without countsProcessorTime the wall clock alone decides. With it, the allowance is multiplied
// by the thread count, so 2 seconds and 4 threads end the wait at 8 processor seconds; time taken
// by other programs then does not use up the allowance. The wall cap ends the wait even when the
// process gets hardly any processor time.
bool renderWaitIsOver(const RenderWait& wait, double wallSeconds, double processorSeconds) {
    if (!wait.countsProcessorTime) return wallSeconds >= wait.seconds;
    return processorSeconds >= wait.seconds * std::max(1, wait.threads) || wallSeconds >= wait.wallCapSeconds;
}

// A non-zero processorWaitThreads_ is what switches render to processor time, so the value set
// here is at least 1. LP_NUM_THREADS, llvmpipe's own setting, wins if it is a positive number;
// otherwise Qt's ideal thread count is used.
void Renderer3D::countWaitsInProcessorTime() {
    bool ok = false;
    const int threads = qEnvironmentVariableIntValue("LP_NUM_THREADS", &ok);
    processorWaitThreads_ = ok && threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
}

namespace {

Renderer3D::Surface newSurface(const QSurfaceFormat& format) {
    auto* surface = new QOffscreenSurface();
    surface->setFormat(format);
    surface->create();
    return Renderer3D::Surface(surface, [](QOffscreenSurface* s) {
        // A QObject belongs to the thread it was made on. When the surface is let go on another
        // thread, deleteLater leaves the deletion to the owner's event loop; with no application
        // object that loop cannot be counted on, so it is deleted at once.
        if (QCoreApplication::instance() && QThread::currentThread() != s->thread())
            s->deleteLater();
        else
            delete s;
    });
}

} // namespace

// Lets the surface be made on the GUI thread, where Qt wants it on platforms that back it with a
// window, and be passed to create for a renderer used on another thread.
Renderer3D::Surface Renderer3D::makeSurface() {
    return newSurface(requestedFormat());
}

std::unique_ptr<Renderer3D> Renderer3D::create(QString* error) {
    return create(nullptr, error);
}

// On failure returns null with the reason in error, if given; the destructor cleans up the
// half-built renderer. On success the context is left current on the calling thread.
std::unique_ptr<Renderer3D> Renderer3D::create(const Surface& surface, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::unique_ptr<Renderer3D>();
    };
    std::unique_ptr<Renderer3D> r(new Renderer3D());
    Gl& g = *r->gl_;

    g.context.setFormat(requestedFormat());
    if (!g.context.create()) return fail(QStringLiteral("no OpenGL context could be created"));
    const QSurfaceFormat got = g.context.format();
    // The context may come with less than was asked for, so its real version is checked. Pairs
    // compare major first: 3.2 is refused, 4.0 passes. OpenGL ES is refused whatever its version,
    // because the shaders are written for desktop GLSL 330.
    if (got.renderableType() == QSurfaceFormat::OpenGLES ||
        std::make_pair(got.majorVersion(), got.minorVersion()) < std::make_pair(3, 3))
        return fail(QStringLiteral("OpenGL 3.3 core is not available (got %1.%2)")
                        .arg(got.majorVersion())
                        .arg(got.minorVersion()));
    if (surface) {
        g.surface = surface;
    } else {
        g.surface = newSurface(got);
    }
    if (!g.surface->isValid()) return fail(QStringLiteral("no offscreen surface could be created"));
    if (!g.context.makeCurrent(g.surface.get()))
        return fail(QStringLiteral("the OpenGL context cannot be made current"));
    g.f = g.context.extraFunctions();
    r->rendererName_ = QString::fromLatin1(reinterpret_cast<const char*>(g.f->glGetString(GL_RENDERER)));

    const QByteArray vs = overrideVertex().isEmpty() ? QByteArray(builtInVertexShader) : overrideVertex();
    const QByteArray fs =
        overrideFragment().isEmpty() ? QByteArray(builtInFragmentShader) : overrideFragment();
    if (!g.program.addShaderFromSourceCode(QOpenGLShader::Vertex, vs))
        return fail(QStringLiteral("vertex shader did not compile: ") + g.program.log().trimmed());
    if (!g.program.addShaderFromSourceCode(QOpenGLShader::Fragment, fs))
        return fail(QStringLiteral("fragment shader did not compile: ") + g.program.log().trimmed());
    if (!g.program.link())
        return fail(QStringLiteral("shader program did not link: ") + g.program.log().trimmed());
    g.locViewProj = g.program.uniformLocation("uViewProj");
    g.locCamPos = g.program.uniformLocation("uCamPos");
    g.locLightDir = g.program.uniformLocation("uLightDir");
    g.locLightColor = g.program.uniformLocation("uLightColor");
    g.locEnvRad = g.program.uniformLocation("uEnvRadiance");
    g.locEnvIrr = g.program.uniformLocation("uEnvIrradiance");
    g.locEnvOn = g.program.uniformLocation("uEnvOn");

    QOpenGLExtraFunctions* f = g.f;
    f->glGenVertexArrays(Gl::meshCount, g.vao);
    f->glGenBuffers(Gl::meshCount, g.vertexBuffer);
    f->glGenBuffers(Gl::meshCount, g.indexBuffer);
    f->glGenBuffers(1, &g.instanceBuffer);
    for (int s = 0; s < Gl::meshCount; ++s) {
        // The loop index doubles as the MeshShape value, so the enum has to run from 0 without
        // gaps; the extra last slot takes the coarse sphere, 17 x 11 = 187 vertices against 33 x
        // 17 = 561.
        const MeshData mesh = s == Gl::smallSphere ? makeSphere(16, 10) : makeUnitMesh(MeshShape(s));
        f->glBindVertexArray(g.vao[s]);
        f->glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer[s]);
        f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(float)),
                        mesh.vertices.data(), GL_STATIC_DRAW);
        f->glEnableVertexAttribArray(0);
        f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        f->glEnableVertexAttribArray(1);
        f->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                                 reinterpret_cast<const void*>(3 * sizeof(float)));
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer[s]);
        f->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(std::uint32_t)),
                        mesh.indices.data(), GL_STATIC_DRAW);
        g.indexCount[s] = GLsizei(mesh.indices.size());

        // glVertexAttribPointer takes the buffer bound at that moment, so binding the instance
        // buffer here leaves attributes 0 and 1 on the mesh's own buffer.
        f->glBindBuffer(GL_ARRAY_BUFFER, g.instanceBuffer);
        const GLsizei stride = instanceFloats * sizeof(float);
        int offset = 0;
        auto attrib = [&](GLuint loc, int n) {
            f->glEnableVertexAttribArray(loc);
            f->glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(std::uintptr_t(offset * sizeof(float))));
            // Divisor 1 steps the attribute once per instance instead of per vertex. This and the
            // enabling stay in the vertex array, so render just has to move the pointers.
            f->glVertexAttribDivisor(loc, 1);
            offset += n;
        };
        for (GLuint loc = 2; loc <= 5; ++loc)
            attrib(loc, 4);
        for (GLuint loc = 6; loc <= 8; ++loc)
            attrib(loc, 3);
        attrib(9, 4);
    }
    f->glBindVertexArray(0);
    if (f->glGetError() != GL_NO_ERROR) return fail(QStringLiteral("the meshes could not be uploaded"));
    return r;
}

namespace {

// Hashes the settings that shape the shading, in a fixed order; QDataStream writes strings and
// byte arrays with their length, so neighbouring fields cannot run together. Items, picture size
// and sample count are not part of it.
QByteArray fingerprintOf(const QString& rendererName, const Renderer3D::Camera& camera,
                         const Renderer3D::Light& light, bool envOn, const Renderer3D::EnvTable& radiance,
                         const Renderer3D::EnvTable& irradiance) {
    QByteArray out;
    QDataStream d(&out, QIODevice::WriteOnly);
    d << rendererName << (overrideVertex().isEmpty() ? QByteArray(builtInVertexShader) : overrideVertex())
      << (overrideFragment().isEmpty() ? QByteArray(builtInFragmentShader) : overrideFragment())
      << camera.fovYDegrees << camera.position << camera.target << camera.up << light.from << light.to
      << light.colorSrgb << light.intensity << envOn;
    for (int i = 0; i < Renderer3D::envSamples; ++i)
        d << radiance[size_t(i)] << irradiance[size_t(i)];
    return QCryptographicHash::hash(out, QCryptographicHash::Sha256);
}

} // namespace

QByteArray Renderer3D::fingerprint() const {
    return fingerprintOf(rendererName_, camera_, light_, envOn_, envRadiance_, envIrradiance_);
}

QByteArray Renderer3D::fingerprint(const QString& rendererName, const Camera& camera, const Light& light,
                                   const QImage& environment) {
    EnvTable radiance{}, irradiance{};
    if (!environment.isNull()) environmentTables(environment, &radiance, &irradiance);
    return fingerprintOf(rendererName, camera, light, !environment.isNull(), radiance, irradiance);
}

// Boils an equirectangular image down to two tables indexed by height alone: what is seen in a
// direction, and the light a surface facing that way gathers. Light from one side is thereby
// spread around the horizon. The image must have at least one row, as rowRadiance clamps to 0..h -
// 1; setEnvironment and fingerprint test for null first.
void Renderer3D::environmentTables(const QImage& equirect, EnvTable* radiance, EnvTable* irradiance) {
    const QImage img = equirect.convertToFormat(QImage::Format_RGBA8888);
    const int w = img.width(), h = img.height();
    const float pi = std::numbers::pi_v<float>;
    // Linear radiance of each row, averaged across the row.
    std::vector<QVector3D> rows(size_t(std::max(h, 0)));
    for (int y = 0; y < h; ++y) {
        const uchar* line = img.constScanLine(y);
        QVector3D sum;
        for (int x = 0; x < w; ++x)
            sum += QVector3D(srgbToLinear(line[4 * x] / 255.0f), srgbToLinear(line[4 * x + 1] / 255.0f),
                             srgbToLinear(line[4 * x + 2] / 255.0f));
        rows[size_t(y)] = sum / float(std::max(w, 1));
    }
    auto rowRadiance = [&](float dirY) {
        const float theta = std::acos(std::clamp(dirY, -1.0f, 1.0f));
        // Rows have their centres at half steps, hence the - 0.5. With h = 4, dirY = 0 gives fy =
        // 1.5, an even mix of rows 1 and 2; dirY = 1 gives -0.5, which the clamps turn into row 0
        // alone.
        const float fy = theta / pi * float(h) - 0.5f;
        const int y0 = std::clamp(int(std::floor(fy)), 0, h - 1), y1 = std::clamp(y0 + 1, 0, h - 1);
        const float t = std::clamp(fy - float(y0), 0.0f, 1.0f);
        return rows[size_t(y0)] * (1 - t) + rows[size_t(y1)] * t;
    };
    for (int i = 0; i < envSamples; ++i) {
        // Entry 0 looks straight up and the last one straight down, in equal steps of height; the
        // shader's lookup maps y to an index the same way, so envSamples has to agree with the
        // array size of 16 there.
        const float ny = 1.0f - 2.0f * float(i) / float(envSamples - 1);
        (*radiance)[size_t(i)] = rowRadiance(ny);
        // Cosine-weighted integral over the hemisphere around n = (sqrt(1 - ny^2), ny, 0).
        const QVector3D n(std::sqrt(std::max(0.0f, 1 - ny * ny)), ny, 0);
        QVector3D sum;
        float weight = 0;
        const int thetaSteps = 48, phiSteps = 96;
        for (int a = 0; a < thetaSteps; ++a) {
            const float theta = (float(a) + 0.5f) / float(thetaSteps) * pi;
            const float st = std::sin(theta), ct = std::cos(theta);
            for (int b = 0; b < phiSteps; ++b) {
                const float phi = (float(b) + 0.5f) / float(phiSteps) * 2 * pi;
                const QVector3D d(st * std::cos(phi), ct, st * std::sin(phi));
                const float c = QVector3D::dotProduct(n, d);
                if (c <= 0) continue;
                // st accounts for the bands of directions getting narrower towards the poles.
                // Dividing by the summed weight makes the result an average: a uniform environment
                // gives back its own radiance, which is why the shader multiplies by albedo
                // without dividing by pi.
                sum += rowRadiance(ct) * (c * st);
                weight += c * st;
            }
        }
        (*irradiance)[size_t(i)] = weight > 0 ? sum / weight : QVector3D();
    }
}

void Renderer3D::setEnvironment(const QImage& equirect) {
    if (equirect.isNull()) {
        envOn_ = false;
        return;
    }
    environmentTables(equirect, &envRadiance_, &envIrradiance_);
    envOn_ = true;
}

bool Renderer3D::prepare(QSize pixels, QString* error) {
    Gl& g = *gl_;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (pixels.isEmpty()) return fail(QStringLiteral("empty picture size"));
    if (!g.context.makeCurrent(g.surface.get()))
        return fail(QStringLiteral("the OpenGL context cannot be made current"));
    // Compares the requested count, not the one the framebuffer reports: a driver may grant fewer
    // samples, and that difference would otherwise rebuild the target at each frame.
    if (!g.target || g.target->size() != pixels || g.targetSamples != samples_) {
        g.targetSamples = samples_;
        QOpenGLFramebufferObjectFormat fmt;
        fmt.setAttachment(QOpenGLFramebufferObject::Depth);
        fmt.setInternalTextureFormat(GL_RGBA8);
        fmt.setSamples(samples_);
        g.target = std::make_unique<QOpenGLFramebufferObject>(pixels, fmt);
        // glReadPixels cannot read a multisampled framebuffer, so a plain one receives the
        // averaged colours; it needs no depth.
        if (samples_ > 0) {
            QOpenGLFramebufferObjectFormat plain;
            plain.setInternalTextureFormat(GL_RGBA8);
            g.resolved = std::make_unique<QOpenGLFramebufferObject>(pixels, plain);
        } else {
            g.resolved.reset();
        }
        if (!g.target->isValid() || (g.resolved && !g.resolved->isValid())) {
            // Dropped so that the next call tries again instead of finding a broken target of
            // matching size.
            g.target.reset();
            g.resolved.reset();
            return fail(QStringLiteral("the offscreen framebuffer could not be made"));
        }
    }

    return true;
}

// Returns ok with out filled, failed with a reason in error, or timedOut, which leaves error
// untouched; out is written on success alone. The time-out covers the wait for the GPU, not the
// packing and submitting before it.
Renderer3D::Result Renderer3D::render(const std::vector<RenderItem>& items, QSize pixels, QImage* out,
                                      double timeoutSeconds, QString* error) {
    Gl& g = *gl_;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return Result::failed;
    };
    if (pixels.isEmpty()) return fail(QStringLiteral("empty picture size"));
    if (!g.context.makeCurrent(g.surface.get()))
        return fail(QStringLiteral("the OpenGL context cannot be made current"));
    QOpenGLExtraFunctions* f = g.f;

    if (!prepare(pixels, error)) return Result::failed;
    if (stalled_) {
        // Work that never completes: the caller waits its whole time-out.
        QThread::usleep(static_cast<unsigned long>(std::max(0.0, timeoutSeconds) * 1e6));
        return Result::timedOut;
    }

    // Instance data, grouped by shape so that each shape is one draw call.
    // Spheres drawn small on screen use the coarse sphere.
    auto meshOf = [](const RenderItem& it) {
        if (it.shape != MeshShape::sphere) return int(it.shape);
        const float* m = it.model.constData();
        const float sx = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
        const float sy = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
        const float sz = m[8] * m[8] + m[9] * m[9] + m[10] * m[10];
        // Squares are compared to save the roots. The largest of the three axis scales decides: a
        // sphere stretched to 0.05 x 0.05 x 0.2 has 0.04 against 0.0121 and keeps the fine mesh.
        // The measure is in world units, so camera distance plays no part.
        return std::max({sx, sy, sz}) < 0.11f * 0.11f ? Gl::smallSphere : int(MeshShape::sphere);
    };
    meshIndex_.resize(items.size());
    // A counting sort: counts gives the group sizes, firsts the start of each group, fill the
    // places taken. For sphere, box, sphere the counts are 2 and 1, firsts is 0 for spheres and 2
    // for boxes, and the items land in slots 0, 2, 1.
    int counts[Gl::meshCount] = {};
    for (size_t i = 0; i < items.size(); ++i)
        ++counts[meshIndex_[i] = meshOf(items[i])];
    int firsts[Gl::meshCount] = {};
    for (int s = 1; s < Gl::meshCount; ++s)
        firsts[s] = firsts[s - 1] + counts[s - 1];
    instanceData_.resize(items.size() * instanceFloats);
    int fill[Gl::meshCount] = {};
    for (size_t i = 0; i < items.size(); ++i) {
        const RenderItem& it = items[i];
        const int s = meshIndex_[i];
        float* p = instanceData_.data() + size_t(firsts[s] + fill[s]++) * instanceFloats;
        const float* m = it.model.constData(); // column-major
        std::copy(m, m + 16, p);
        const QMatrix3x3 nm = it.model.normalMatrix();
        const float* n = nm.constData(); // column-major
        std::copy(n, n + 9, p + 16);
        // Follows the 16 + 9 matrix floats. The shader takes x, y, z as albedo, unconverted and
        // thus linear, and w as roughness.
        p[25] = it.material.x();
        p[26] = it.material.y();
        p[27] = it.material.z();
        p[28] = it.material.w();
    }

    g.target->bind();
    f->glViewport(0, 0, pixels.width(), pixels.height());
    // Background pixels get alpha 0 and the built-in shader writes alpha 1; with multisampling an
    // edge pixel averages both, so its colour is already scaled by its alpha. Hence the
    // premultiplied image format at the end.
    f->glClearColor(0, 0, 0, 0);
    f->glClearDepthf(1);
    f->glEnable(GL_DEPTH_TEST);
    f->glDepthFunc(GL_LESS);
    f->glDisable(GL_BLEND);
    // The meshes are closed and wound counter-clockwise seen from outside; the upside-down
    // projection below turns that clockwise on screen. Back faces never show, so they are culled.
    f->glEnable(GL_CULL_FACE);
    f->glCullFace(GL_BACK);
    f->glFrontFace(GL_CW);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (!items.empty()) {
        g.program.bind();
        QMatrix4x4 proj;
        // The picture is read back bottom row first; drawing upside down makes it top row first.
        proj.scale(1, -1, 1);
        proj.perspective(camera_.fovYDegrees, float(pixels.width()) / float(pixels.height()), 0.1f, 100.0f);
        QMatrix4x4 view;
        view.lookAt(camera_.position, camera_.target, camera_.up);
        g.program.setUniformValue(g.locViewProj, proj * view);
        g.program.setUniformValue(g.locCamPos, camera_.position);
        g.program.setUniformValue(g.locLightDir, (light_.from - light_.to).normalized());
        const QVector3D lc(srgbToLinear(light_.colorSrgb.x()), srgbToLinear(light_.colorSrgb.y()),
                           srgbToLinear(light_.colorSrgb.z()));
        // An intensity of 1000 leaves the linear colour as it is; 500 halves it.
        g.program.setUniformValue(g.locLightColor, lc * (light_.intensity / 1000.0f));
        g.program.setUniformValueArray(g.locEnvRad, envRadiance_.data(), envSamples);
        g.program.setUniformValueArray(g.locEnvIrr, envIrradiance_.data(), envSamples);
        g.program.setUniformValue(g.locEnvOn, envOn_ ? 1.0f : 0.0f);

        const auto bytes = GLsizeiptr(instanceData_.size() * sizeof(float));
        f->glBindBuffer(GL_ARRAY_BUFFER, g.instanceBuffer);
        if (bytes > g.instanceCapacity) {
            f->glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
            g.instanceCapacity = bytes;
        }
        f->glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instanceData_.data());
        for (int s = 0; s < Gl::meshCount; ++s) {
            if (!counts[s]) continue;
            f->glBindVertexArray(g.vao[s]);
            // The instance attributes start at this shape's first instance.
            const GLsizei stride = instanceFloats * sizeof(float);
            const std::uintptr_t base = std::uintptr_t(firsts[s]) * std::uintptr_t(stride);
            int offset = 0;
            // OpenGL 3.3 has no draw call with a first instance, so the pointers are moved
            // instead. A record is 29 x 4 = 116 bytes; a group starting at instance 2 has base
            // 232, its normal matrix at 232 + 64 and its material at 232 + 100.
            auto attrib = [&](GLuint loc, int n) {
                f->glVertexAttribPointer(
                    loc, n, GL_FLOAT, GL_FALSE, stride,
                    reinterpret_cast<const void*>(base + std::uintptr_t(offset) * sizeof(float)));
                offset += n;
            };
            for (GLuint loc = 2; loc <= 5; ++loc)
                attrib(loc, 4);
            for (GLuint loc = 6; loc <= 8; ++loc)
                attrib(loc, 3);
            attrib(9, 4);
            f->glDrawElementsInstanced(GL_TRIANGLES, g.indexCount[s], GL_UNSIGNED_INT, nullptr, counts[s]);
        }
        f->glBindVertexArray(0);
        g.program.release();
    }

    QOpenGLFramebufferObject* readFrom = g.target.get();
    if (g.resolved) {
        QOpenGLFramebufferObject::blitFramebuffer(g.resolved.get(), g.target.get(), GL_COLOR_BUFFER_BIT,
                                                  GL_NEAREST);
        readFrom = g.resolved.get();
    }

    // Completion: a fence the GPU signals when the frame is done, waited for with a time-out.
    GLsync fence = f->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    bool done = false;
    if (fence && !processorWaitThreads_) {
        const auto ns = GLuint64(std::max(0.0, timeoutSeconds) * 1e9);
        // The flush bit sends the queued commands off; without it the fence might never reach the
        // GPU and the wait would run out.
        const GLenum r = f->glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, ns);
        done = r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
    } else if (fence) {
        // Waited in short slices, looking at the processor time given between them.
        RenderWait wait;
        wait.seconds = std::max(0.0, timeoutSeconds);
        wait.countsProcessorTime = true;
        wait.threads = processorWaitThreads_;
        QElapsedTimer wall;
        wall.start();
        const double processorAtStart = processorSecondsOfThisProcess();
        GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
        for (;;) {
            // A slice is 20 ms, so a limit that has passed is noticed within about that time, and
            // one slice is allowed even for a time-out of 0. Flushing once is enough, hence flags
            // = 0 afterwards.
            const GLenum r = f->glClientWaitSync(fence, flags, GLuint64(20'000'000));
            flags = 0;
            done = r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
            if (done || r == GL_WAIT_FAILED ||
                renderWaitIsOver(wait, double(wall.nsecsElapsed()) / 1e9,
                                 processorSecondsOfThisProcess() - processorAtStart))
                break;
        }
    }
    if (fence) f->glDeleteSync(fence);
    // Leaves before glReadPixels, which would block until the frame is finished and so defeat the
    // time-out.
    if (!done) {
        g.target->bindDefault();
        if (fence) return Result::timedOut;
        return fail(QStringLiteral("no completion fence"));
    }

    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    readFrom->bind();
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // BGRA packed as a reversed 32-bit word is the layout of QImage's ARGB32 on either byte order,
    // so the pixels need no conversion; at 4 bytes each, rows have no padding in OpenGL or in the
    // image.
    f->glReadPixels(0, 0, pixels.width(), pixels.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, img.bits());
    readFrom->bindDefault();
    const GLenum err = f->glGetError();
    if (err != GL_NO_ERROR) return fail(QStringLiteral("OpenGL error 0x%1").arg(err, 0, 16));
    if (out) *out = std::move(img);
    return Result::ok;
}

} // namespace platform
